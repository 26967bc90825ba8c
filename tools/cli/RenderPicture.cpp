/*
 * Draws a render as one image: a header with a legend, a panel with the waveforms of the dry input
 * and the output laid over each other, and a panel with the output's spectrogram. The output's
 * length sets the time scale of both panels, so a moment lies at the same horizontal place in
 * each. Levels pass through a decibel scale on their way to a height or a colour, and frequencies
 * through a logarithmic one. Painting order matters throughout, because later shapes cover earlier
 * ones.
 */
#include "RenderPicture.h"

#include "KasmoLookAndFeel.h"

#include "KasmoFonts.h"
#include "zavrin/Look.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace kasmo::cli
{
namespace
{
using zavrin::look::Weight;

// The window's palette, and the maker's teal for the spectrogram.
constexpr juce::uint32 backgroundTop = KasmoLookAndFeel::backgroundTop;
constexpr juce::uint32 backgroundBottom = KasmoLookAndFeel::backgroundBottom;
constexpr juce::uint32 offWhite = KasmoLookAndFeel::offWhite;
constexpr juce::uint32 lightText = KasmoLookAndFeel::lightText;
constexpr juce::uint32 mutedGrey = KasmoLookAndFeel::mutedGrey;
constexpr juce::uint32 amber = KasmoLookAndFeel::amber;

// Distances in pixels. The plot insets leave room inside a panel for its title above, the level or
// frequency labels on the left and the seconds below; the labels are placed by fixed offsets from
// the plot, so smaller insets can push them out of the panel.
constexpr float margin = 30.0f;
constexpr float headerHeight = 100.0f;
constexpr float panelGap = 24.0f;
constexpr float plotLeft = 64.0f;
constexpr float plotRight = 24.0f;
constexpr float plotTop = 34.0f;
constexpr float plotBottom = 34.0f;

// An order of 11 means 2048 samples for one spectrum: at 48000 Hz about 43 ms of sound, with bins
// about 23 Hz apart. A higher order separates low notes better but blurs the repeats in time.
constexpr int fftOrder = 11;
constexpr float lowestHz = 40.0f;
constexpr float highestHz = 20000.0f;
// The levels that get the darkest and the lightest colour. Halfway, at -55 dB, lies the middle
// stop of heat, the plain teal.
constexpr float floorDb = -100.0f;
constexpr float ceilingDb = -10.0f;

/** The smallest and largest sample of a channel over a run of samples. */
juce::Range<float> extent (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    // The start is limited first and then serves as the lower bound for the end, so a run wholly
    // past the buffer becomes empty and gives the range 0 to 0. The dry input needs this wherever
    // the output is longer.
    start = juce::jlimit (0, b.getNumSamples(), start);
    end = juce::jlimit (start, b.getNumSamples(), end);
    return end > start ? juce::FloatVectorOperations::findMinAndMax (b.getReadPointer (channel, start), end - start)
                       : juce::Range<float>();
}

/** The waveforms' height scale: decibels, so that each repeat's decay is
    a straight line. Samples are drawn at sign(x) times their level above
    waveFloorDb, as a fraction of the distance to full scale. */
constexpr float waveFloorDb = -60.0f;

// Maps a sample to -1 to 1 and keeps its sign. A sample of 0.0316 is at -30 dB, so (-30 + 60) / 60
// gives 0.5; one of -1 gives -1; anything at or below -60 dB lies on the centre line, and anything
// beyond full scale stops at the lane's edge.
float waveHeight (float sample)
{
    const auto db = juce::Decibels::gainToDecibels (std::abs (sample), waveFloorDb);
    return std::copysign (juce::jlimit (0.0f, 1.0f, (db - waveFloorDb) / -waveFloorDb), sample);
}

/** Draws one channel as a filled band of each pixel column's extent. */
void drawWave (juce::Graphics& g, const juce::AudioBuffer<float>& b, int channel, juce::Rectangle<float> area,
               double samplesPerPixel, juce::Colour colour)
{
    juce::Path band;
    const auto columns = static_cast<int> (area.getWidth());
    const auto mid = area.getCentreY();
    const auto half = area.getHeight() * 0.5f;
    std::vector<juce::Range<float>> ranges (static_cast<size_t> (columns));

    // A channel the buffer lacks falls back to its last one, so mono sound fills both lanes. The
    // extra sample at the end keeps a column from being empty when there are fewer samples than
    // pixels: at 0.5 samples per pixel, column 0 would otherwise run from 0 to 0.
    for (int x = 0; x < columns; ++x)
        ranges[static_cast<size_t> (x)] = extent (b, juce::jmin (channel, b.getNumChannels() - 1),
                                                  static_cast<int> (x * samplesPerPixel),
                                                  static_cast<int> ((x + 1) * samplesPerPixel) + 1);

    band.startNewSubPath (area.getX(), mid);

    // The outline runs left to right along the maxima, then back right to left along the minima,
    // which makes one closed shape to fill. Heights are subtracted because y grows downwards.
    for (int x = 0; x < columns; ++x)
        band.lineTo (area.getX() + static_cast<float> (x), mid - half * waveHeight (ranges[static_cast<size_t> (x)].getEnd()));

    for (int x = columns - 1; x >= 0; --x)
        band.lineTo (area.getX() + static_cast<float> (x), mid - half * waveHeight (ranges[static_cast<size_t> (x)].getStart()));

    band.closeSubPath();
    g.setColour (colour);
    g.fillPath (band);
}

/** Dark, then teal, amber and the off-white for the loudest parts. */
juce::Colour heat (float level)
{
    const juce::Colour stops[] = { juce::Colour (backgroundBottom), zavrin::look::mirrowfenTeal.darker (0.6f), zavrin::look::mirrowfenTeal,
                                   juce::Colour (amber), juce::Colour (offWhite) };
    constexpr int last = 4;
    const auto position = juce::jlimit (0.0f, 1.0f, level) * static_cast<float> (last);
    // A level of 1 gives position 4, and the limit of 3 keeps index + 1 inside the five stops
    // while the fraction becomes 1, the last colour. A level of 0.6 gives 2.4, so 0.4 of the way
    // from teal to amber.
    const auto index = juce::jmin (last - 1, static_cast<int> (position));
    return stops[index].interpolatedWith (stops[index + 1], position - static_cast<float> (index));
}

// Places 40 Hz at the bottom and 20000 Hz at the top; 1000 Hz lies about 0.52 of the way up. This
// is the inverse of the row-to-frequency step in spectrogram, and the two must change together or
// the grid lines will no longer match the picture.
float frequencyToY (float hz, juce::Rectangle<float> area)
{
    const auto position = std::log (hz / lowestHz) / std::log (highestHz / lowestHz);
    return area.getBottom() - position * area.getHeight();
}

/** The spectrogram of the channels' sum, one short-time spectrum per
    pixel column, on a logarithmic frequency axis. */
juce::Image spectrogram (const juce::AudioBuffer<float>& b, double sampleRate, int columns, int rows, double samplesPerPixel)
{
    constexpr int size = 1 << fftOrder;
    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann, false);
    // Twice the transform's size, because JUCE's frequency-only transform works in place and needs
    // the second half as working space.
    std::vector<float> frame (2 * size);
    std::vector<float> column (static_cast<size_t> (rows));
    juce::Image image (juce::Image::RGB, columns, rows, false);

    // The Hann window halves a sine's amplitude; a full-scale sine reads 0 dB.
    const auto scale = 4.0f / static_cast<float> (size);

    for (int x = 0; x < columns; ++x)
    {
        const auto centre = static_cast<int> ((x + 0.5) * samplesPerPixel);
        // The transform has overwritten the frame with the previous column's magnitudes, and the
        // loop below adds to what it finds, so the frame must start from zero.
        std::fill (frame.begin(), frame.end(), 0.0f);

        for (int i = 0; i < size; ++i)
        {
            const auto n = centre - size / 2 + i;

            // The window is centred on the column, so near both ends it reaches outside the sound;
            // those places stay zero. Dividing by the number of channels makes this an average:
            // equal channels keep their level, opposite ones cancel.
            if (n >= 0 && n < b.getNumSamples())
                for (int ch = 0; ch < b.getNumChannels(); ++ch)
                    frame[static_cast<size_t> (i)] += b.getSample (ch, n) / static_cast<float> (b.getNumChannels());
        }

        // After the window, a full-scale sine that falls on a bin has a magnitude of size / 4,
        // here 512, which the scale above brings to 1. Another window shape would need another
        // scale.
        window.multiplyWithWindowingTable (frame.data(), size);
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);

        for (int y = 0; y < rows; ++y)
        {
            // Row 0 is the top: the highest frequency.
            const auto position = 1.0f - (static_cast<float> (y) + 0.5f) / static_cast<float> (rows);
            // Equal steps in rows are equal ratios in frequency: the middle of the image is at 40
            // times the square root of 500, about 894 Hz.
            const auto hz = lowestHz * std::pow (highestHz / lowestHz, position);
            // Between two bins, the magnitude is read along a straight line.
            const auto exactBin = juce::jlimit (1.0, static_cast<double> (size / 2 - 2), hz * size / sampleRate);
            // The whole part picks the lower bin and the rest the share of the next: 1000 Hz at
            // 48000 Hz is bin 42.67, so bin 42 plus two thirds of the step to bin 43. The limits
            // above keep bin + 1 within the spectrum and stay clear of bin 0, the constant part;
            // 40 Hz at 96000 Hz would be 0.85 and reads bin 1.
            const auto bin = static_cast<size_t> (exactBin);
            const auto t = static_cast<float> (exactBin - static_cast<double> (bin));
            const auto magnitude = frame[bin] + t * (frame[bin + 1] - frame[bin]);
            const auto db = juce::Decibels::gainToDecibels (magnitude * scale, floorDb);
            image.setPixelAt (x, y, heat ((db - floorDb) / (ceilingDb - floorDb)));
        }
    }

    return image;
}

void drawTimeAxis (juce::Graphics& g, juce::Rectangle<float> plot, double seconds)
{
    const auto labelFont = zavrin::look::font (9.0f, Weight::Regular, 0.08f);
    const auto step = seconds > 12.0 ? 2 : 1;

    // Marks stand on whole seconds only, so a sound of 7.5 s has them from 0 to 7; beyond 12 s
    // every second one is left out to keep the labels apart.
    for (int s = 0; s <= static_cast<int> (seconds); s += step)
    {
        const auto x = plot.getX() + static_cast<float> (s / seconds) * plot.getWidth();
        g.setColour (juce::Colour (offWhite).withAlpha (0.08f));
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
        g.setColour (juce::Colour (mutedGrey));
        zavrin::look::drawTextAt (g, juce::String (s) + " s", labelFont, x, plot.getBottom() + 18.0f, juce::Justification::horizontallyCentred);
    }
}
} // namespace

juce::Image RenderPicture::draw (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& output, double sampleRate,
                                 const juce::String& title, const juce::String& subtitle)
{
    // Comes before the first font is asked for below.
    KasmoFonts::install();
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    const auto bounds = image.getBounds().toFloat();

    g.setGradientFill (juce::ColourGradient (juce::Colour (backgroundTop), 0.0f, 0.0f, juce::Colour (backgroundBottom), 0.0f, bounds.getBottom(), false));
    g.fillAll();

    g.setColour (juce::Colour (offWhite));
    zavrin::look::drawTextAt (g, title, zavrin::look::font (30.0f, Weight::ExtraLight, 0.2f), margin + 10.0f, 56.0f, juce::Justification::left);
    g.setColour (juce::Colour (mutedGrey));
    zavrin::look::drawTextAt (g, subtitle, zavrin::look::font (11.0f, Weight::Regular, 0.06f), margin + 11.0f, 80.0f, juce::Justification::left);

    // The legend, top right.
    const auto legendFont = zavrin::look::font (10.0f, Weight::Medium, 0.12f);
    const auto legendY = 70.0f;
    auto legendX = bounds.getRight() - margin - 10.0f;

    // The legend is laid out from the right edge leftwards: label, then its swatch, then a gap,
    // with legendX moving left after each. The entry listed first therefore ends up rightmost.
    for (const auto& [label, colour] : { std::pair<juce::String, juce::uint32> { "WITH THE ECHO", amber },
                                         std::pair<juce::String, juce::uint32> { "DRY", mutedGrey } })
    {
        g.setColour (juce::Colour (lightText));
        const auto textWidth = zavrin::look::visibleWidth (label, legendFont);
        zavrin::look::drawTextAt (g, label, legendFont, legendX, legendY, juce::Justification::right);
        legendX -= textWidth + 8.0f;
        g.setColour (juce::Colour (colour));
        g.fillRoundedRectangle (legendX - 14.0f, legendY - 9.0f, 14.0f, 10.0f, 2.0f);
        legendX -= 40.0f;
    }

    const zavrin::look::Theme theme { juce::Colour (offWhite) };
    // The two panels share equally what the header, the bottom margin and the gap leave: an image
    // 1000 pixels high would give (1000 - 154) / 2 = 423 for each.
    const auto panelHeight = (bounds.getHeight() - headerHeight - margin - panelGap) * 0.5f;
    const auto wavePanel = juce::Rectangle<float> (margin, headerHeight, bounds.getWidth() - 2.0f * margin, panelHeight);
    const auto spectrumPanel = wavePanel.translated (0.0f, panelHeight + panelGap);

    const auto plotOf = [] (juce::Rectangle<float> panel) {
        return juce::Rectangle<float>::leftTopRightBottom (panel.getX() + plotLeft, panel.getY() + plotTop,
                                                           panel.getRight() - plotRight, panel.getBottom() - plotBottom);
    };

    const auto seconds = static_cast<double> (output.getNumSamples()) / sampleRate;
    const auto labelFont = zavrin::look::font (9.0f, Weight::Regular, 0.08f);

    // Waveforms: the left channel above the right, the output over the dry input.
    zavrin::look::drawPanel (g, wavePanel, theme, "WAVEFORM, LEFT AND RIGHT, IN DECIBELS");
    const auto wavePlot = plotOf (wavePanel);
    // Taken from the output and used for the dry sound too, so that both share one time scale: 5 s
    // of input under an 8 s output fills five eighths of the width, and the rest shows the tail
    // alone.
    const auto samplesPerPixel = static_cast<double> (output.getNumSamples()) / static_cast<double> (wavePlot.getWidth());
    drawTimeAxis (g, wavePlot, seconds);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto lane = wavePlot.withHeight (wavePlot.getHeight() * 0.5f).translated (0.0f, static_cast<float> (ch) * wavePlot.getHeight() * 0.5f).reduced (0.0f, 4.0f);
        g.setColour (juce::Colour (offWhite).withAlpha (0.12f));
        g.drawHorizontalLine (juce::roundToInt (lane.getCentreY()), lane.getX(), lane.getRight());
        // The output is painted first and the dry sound over it; the other way round, the louder
        // echo would hide the input. Both are slightly transparent.
        drawWave (g, output, ch, lane, samplesPerPixel, juce::Colour (amber).withAlpha (0.85f));
        drawWave (g, dry, ch, lane, samplesPerPixel, juce::Colour (mutedGrey).withAlpha (0.75f));
        g.setColour (juce::Colour (mutedGrey));
        zavrin::look::drawTextAt (g, ch == 0 ? "L" : "R", labelFont, wavePlot.getX() - 30.0f, lane.getCentreY() + 3.0f, juce::Justification::right);

        for (const auto level : { 0.0f, -30.0f })
            for (const auto side : { -1.0f, 1.0f })
            {
                // Uses the same scale as the waves, so 0 dB falls on the lane's edge and -30 dB
                // halfway to the centre. Changing waveFloorDb moves the lines along with the
                // waves.
                const auto y = lane.getCentreY() - side * lane.getHeight() * 0.5f * waveHeight (juce::Decibels::decibelsToGain (level));
                g.setColour (juce::Colour (offWhite).withAlpha (0.06f));
                g.drawHorizontalLine (juce::roundToInt (y), lane.getX(), lane.getRight());

                // The lines are mirrored below the centre, but only the upper ones get a label.
                if (side > 0.0f)
                {
                    g.setColour (juce::Colour (mutedGrey).withAlpha (0.7f));
                    zavrin::look::drawTextAt (g, juce::String (level, 0), labelFont, wavePlot.getX() - 8.0f, y + 3.0f, juce::Justification::right);
                }
            }
    }

    // The spectrogram of the output.
    zavrin::look::drawPanel (g, spectrumPanel, theme, "SPECTROGRAM");
    const auto spectrumPlot = plotOf (spectrumPanel);
    const auto columns = static_cast<int> (spectrumPlot.getWidth());
    const auto rows = static_cast<int> (spectrumPlot.getHeight());
    // The image has one pixel for each whole pixel of the plot and is drawn unscaled. Its samples
    // per pixel come from the truncated column count, so the last column still reaches the end of
    // the sound.
    g.drawImageAt (spectrogram (output, sampleRate, columns, rows, static_cast<double> (output.getNumSamples()) / columns),
                   static_cast<int> (spectrumPlot.getX()), static_cast<int> (spectrumPlot.getY()));
    // The axis and the frequency lines follow the image, which is opaque and would cover them.
    drawTimeAxis (g, spectrumPlot, seconds);

    for (const auto hz : { 100.0f, 1000.0f, 10000.0f })
    {
        const auto y = frequencyToY (hz, spectrumPlot);
        g.setColour (juce::Colour (offWhite).withAlpha (0.15f));
        g.drawHorizontalLine (juce::roundToInt (y), spectrumPlot.getX(), spectrumPlot.getRight());
        g.setColour (juce::Colour (mutedGrey));
        zavrin::look::drawTextAt (g, hz < 1000.0f ? juce::String (hz, 0) + " Hz" : juce::String (hz / 1000.0f, 0) + " kHz", labelFont,
                                  spectrumPlot.getX() - 8.0f, y + 3.0f, juce::Justification::right);
    }

    return image;
}

} // namespace kasmo::cli
