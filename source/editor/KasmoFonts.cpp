/*
 * Wraps four weights compiled into the binary as pointer-and-size pairs and passes them to the
 * drawing kit in one list, from extra light to medium.
 */
#include "KasmoFonts.h"

#include "BinaryData.h"
#include "zavrin/Look.h"

void KasmoFonts::install()
{
    using File = zavrin::look::FontFiles::File;
    // BinaryData gives sizes as int, while File is filled with size_t.
    const auto file = [] (const char* data, int size) { return File { data, static_cast<size_t> (size) }; };

    zavrin::look::useFontFiles ({ file (BinaryData::ReadexProExtraLight_ttf, BinaryData::ReadexProExtraLight_ttfSize),
                                  file (BinaryData::ReadexProLight_ttf, BinaryData::ReadexProLight_ttfSize),
                                  file (BinaryData::ReadexProRegular_ttf, BinaryData::ReadexProRegular_ttfSize),
                                  file (BinaryData::ReadexProMedium_ttf, BinaryData::ReadexProMedium_ttfSize) });
}
