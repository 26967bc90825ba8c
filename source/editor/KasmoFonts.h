#pragma once

/** The window's typeface family, Readex Pro at four weights, embedded in the
    plug-in and handed to the maker's drawing kit. */
struct KasmoFonts
{
    /** Hands the embedded fonts to the kit; does nothing after the first
        call. Call before anything is drawn. Any thread. */
    static void install();
};
