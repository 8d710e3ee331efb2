/*
 * Checks the fonts, colours and painted pixels of Marlo's look against values worked out by hand.
 * Most drawing tests follow one path: create a MarloLookAndFeel, attach it to a JUCE widget,
 * render that into an image over black, then read single pixels or the share of inked ones. The
 * widget is detached once it has been painted. Font sizes, bar proportions and the logo's outline
 * are compared as plain numbers, without an image.
 */
#include "PixelProbe.h"
#include "WidgetImages.h"
#include "ui/MarloLogo.h"
#include "ui/MarloLookAndFeel.h"
#include "ui/MarloStyle.h"

#include <gtest/gtest.h>

using PixelProbe::over;

namespace
{
// Each font draws on the same canvas, white on black, from x 4 with the baseline at y 30. Equal
// conditions make the inked shares of two fonts comparable.
juce::Image drawText (const juce::Font& font, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, 160, 40, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawSingleLineText (text, 4, 30);
    return image;
}
} // namespace

TEST (Fonts, EmbeddedFacesCarryTheirOwnWeights)
{
    struct Case
    {
        juce::Font font;
        const char* family;
        const char* style;
    };
    const Case cases[] = { { makeUiFont (12.0f, false, 1.0f), "Inter", "Regular" },
                           { makeUiFont (12.0f, true, 1.0f), "Inter", "Bold" },
                           { makeWordMarkFont (22.0f), "Inter", "Extra Bold" },
                           { makeMonoFont (12.0f, false, 1.0f), "B612 Mono", "Regular" },
                           { makeMonoFont (12.0f, true, 1.0f), "B612 Mono", "Bold" } };
    for (const auto& c : cases)
    {
        const auto face = c.font.getTypefacePtr();
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), c.family);
        // Spaces are removed on both sides, so "Extra Bold" and "ExtraBold" count as the same
        // style name.
        EXPECT_EQ (face->getStyle().removeCharacters (" "), juce::String (c.style).removeCharacters (" "))
            << c.family << " " << c.style;
    }
}

TEST (Fonts, SizesFollowTheTextScaleExceptTheWordMark)
{
    // The last argument is the text scale: 10 x 1.5 = 15 and 11.5 x 1.5 = 17.25. The word mark
    // takes no scale and keeps the height it is given.
    EXPECT_FLOAT_EQ (makeUiFont (10.0f, false, 1.5f).getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (makeMonoFont (11.5f, true, 1.5f).getHeight(), 17.25f);
    EXPECT_FLOAT_EQ (makeWordMarkFont (22.0f).getHeight(), 22.0f);
}

TEST (Fonts, MonoFaceIsMonospacedAndUiFaceIsNot)
{
    const auto mono = makeMonoFont (12.0f, false, 1.0f);
    // Four narrow digits and four wide capitals take the same width only if each glyph has the
    // same advance. The interface face must keep the digits under 80 % of the capitals.
    EXPECT_FLOAT_EQ (mono.getStringWidthFloat ("1111"), mono.getStringWidthFloat ("MMMM"));
    const auto ui = makeUiFont (12.0f, false, 1.0f);
    EXPECT_LT (ui.getStringWidthFloat ("1111"), 0.8f * ui.getStringWidthFloat ("MMMM"));
}

TEST (Fonts, HeavyWordMarkInksClearlyMoreThanRegularAndBold)
{
    const juce::Rectangle<int> all (0, 0, 160, 40);
    const auto heavy = PixelProbe::inkCoverage (drawText (makeWordMarkFont (22.0f), "MARLO"), all, juce::Colours::black);
    const auto bold = PixelProbe::inkCoverage (drawText (makeUiFont (22.0f, true, 1.0f), "MARLO"), all, juce::Colours::black);
    const auto regular = PixelProbe::inkCoverage (drawText (makeUiFont (22.0f, false, 1.0f), "MARLO"), all, juce::Colours::black);
    // If the word mark fell back to the bold face, both would ink the same share and the 1.05
    // check would fail. The wider margins against the regular face catch a weight that is not
    // applied at all.
    EXPECT_GT (heavy, 1.4 * regular);
    EXPECT_GT (heavy, 1.05 * bold);
    EXPECT_GT (bold, 1.2 * regular);
}

TEST (MarloLookAndFeel, SetsTheSixBaseColours)
{
    MarloLookAndFeel lf;
    EXPECT_EQ (lf.findColour (juce::ResizableWindow::backgroundColourId), kBgTop);
    EXPECT_EQ (lf.findColour (juce::Label::textColourId), kTextPrimary);
    EXPECT_EQ (lf.findColour (juce::TextButton::buttonColourId), kControlTop);
    EXPECT_EQ (lf.findColour (juce::TextButton::buttonOnColourId), kAccent);
    EXPECT_EQ (lf.findColour (juce::TextButton::textColourOffId), kTextSecondary);
    EXPECT_EQ (lf.findColour (juce::TextButton::textColourOnId), kTextWhite);
}

TEST (MarloLookAndFeel, TextButtonFontClampsBetweenTenAndTwelveAndAHalf)
{
    MarloLookAndFeel lf;
    juce::TextButton button;
    // 26 x 0.42 = 10.92 lies between the limits. With the same factor 20 would give 8.4, which is
    // raised to 10, and 40 would give 16.8, which is held at 12.5.
    const std::pair<int, float> cases[] = { { 20, 10.0f }, { 26, 10.92f }, { 40, 12.5f } };
    for (auto [height, expected] : cases)
    {
        const auto font = lf.getTextButtonFont (button, height);
        EXPECT_NEAR (font.getHeight(), expected, 1e-4) << height;
        EXPECT_TRUE (font.isBold());
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.06f);
    }

    // Buttons and labels follow the window's text scale; a label keeps its own face.
    lf.setTextScale (1.5f);
    // The scale is applied after the limits, so 12.5 x 1.5 = 18.75 may exceed the upper one.
    EXPECT_NEAR (lf.getTextButtonFont (button, 40).getHeight(), 12.5f * 1.5f, 1e-4);
    juce::Label label;
    // The label's 11 becomes 11 x 1.5 = 16.5. Face, weight and kerning have to survive the
    // scaling, so the label gets values that differ from the button font's.
    label.setFont (makeMonoFont (11.0f, true, 1.0f).withExtraKerningFactor (0.05f));
    const auto drawn = lf.getLabelFont (label);
    EXPECT_FLOAT_EQ (drawn.getHeight(), 16.5f);
    EXPECT_EQ (drawn.getTypefacePtr()->getName(), "B612 Mono");
    EXPECT_TRUE (drawn.isBold());
    EXPECT_FLOAT_EQ (drawn.getExtraKerningFactor(), 0.05f);
}

// One text button per style; the top rows are probed against the gradient's first colour.
TEST (MarloLookAndFeel, TextButtonStylesFillWithTheirGradients)
{
    MarloLookAndFeel lf;
    struct Case
    {
        const char* name;
        bool toggled, warn, hero, enabled;
        juce::Colour top, bottom; // gradient ends (with alpha) at y = 0 and y = h
    };
    // Each channel is multiplied by 0.8 and cut to a whole number: 245 gives 196, 158 gives 126
    // and 11 gives 8.
    const auto warnDark = juce::Colour ((juce::uint8) (0xF5 * 0.8), (juce::uint8) (0x9E * 0.8),
                                        (juce::uint8) (0x0B * 0.8));
    const Case cases[] = {
        { "idle", false, false, false, true, kControlTop.withAlpha ((juce::uint8) 0xEB),
          kControlBot.withAlpha ((juce::uint8) 0xF5) },
        { "idle disabled", false, false, false, false, kControlTop.withAlpha ((juce::uint8) 0x73),
          kControlBot.withAlpha ((juce::uint8) 0x73) },
        { "toggled", true, false, false, true, kAccent.withAlpha (0.3f), kAccentDim.withAlpha (0.14f) },
        { "toggled warn", true, true, false, true, kWarnAmber.withAlpha (0.3f), warnDark.withAlpha (0.14f) },
        { "toggled warn disabled", true, true, false, false, kWarnAmber.withAlpha (0.3f * 0.35f),
          warnDark.withAlpha (0.14f * 0.35f) },
        { "hero", false, false, true, true, kAccent.withAlpha (0.36f), kAccentDim.withAlpha (0.2f) },
    };
    for (const auto& c : cases)
    {
        // An empty text leaves the middle column free of letters, so the probes at x 60 see the
        // fill alone.
        juce::TextButton button ("");
        button.setLookAndFeel (&lf);
        button.setBounds (0, 0, 120, 40);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        // The two styles travel as component properties, because a plain juce::TextButton has no
        // members for them.
        button.getProperties().set (UiProperty::warnStyle, c.warn);
        button.getProperties().set (UiProperty::heroFlip, c.hero);
        button.setEnabled (c.enabled);
        const auto image = PixelProbe::render (button, juce::Colours::black);
        for (int y : { 6, 20, 33 })
        {
            // A pixel is sampled at its centre, so row 20 of 40 lies at 20.5 / 40 = 0.5125 of the
            // gradient. The colours are translucent, and the result has to be blended over the
            // black background before it is compared.
            const auto expected = over (PixelProbe::lerp (c.top, c.bottom, ((float) y + 0.5f) / 40.0f),
                                        juce::Colours::black);
            const auto seen = image.getPixelAt (60, y);
            // Three levels per channel leave room for rounding in the gradient and in the
            // blending.
            EXPECT_LE (PixelProbe::maxChannelDifference (seen, expected), 3)
                << c.name << " y " << y << ": " << PixelProbe::describe (seen) << " vs "
                << PixelProbe::describe (expected);
        }
        button.setLookAndFeel (nullptr);
    }
}

TEST (MarloLookAndFeel, GlassBarFillFollowsTheRawValueNotTheSkew)
{
    EXPECT_FLOAT_EQ (MarloLookAndFeel::barProportion (50.0, 0.0, 100.0), 0.5f);
    // A value below the range is held at 0. The next line has a range of no width, where a plain
    // division would be 0 / 0.
    EXPECT_FLOAT_EQ (MarloLookAndFeel::barProportion (-5.0, 0.0, 100.0), 0.0f);
    EXPECT_FLOAT_EQ (MarloLookAndFeel::barProportion (1.0, 1.0, 1.0), 0.0f);

    // JUCE hands a horizontal slider's drawing the bounds less the thumb radius
    // (min(12, h / 2)) at each end: here x 12 .. 188, inner x 13 .. 187.
    MarloLookAndFeel lf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lf);
    slider.setBounds (0, 0, 200, 30);
    // The skew of 0.3 would put the value 50 at 0.5 to the power 0.3, about 0.81 of the way,
    // although it is exactly half of the raw range.
    slider.setNormalisableRange (juce::NormalisableRange<double> (0.0, 100.0, 0.0, 0.3));
    slider.setValue (50.0, juce::dontSendNotification);
    const auto image = PixelProbe::render (slider, juce::Colours::black);

    // Fill ends at 13 + 0.5 x 174 = 100; with the skew it would reach about 154.
    const auto lit = image.getPixelAt (60, 8);
    // x 130 lies between the two possible ends, 100 and 154, so it stays dark only if the fill
    // ignores the skew. x 60 is lit either way.
    const auto unlit = image.getPixelAt (130, 8);
    EXPECT_GT (lit.getBlue(), unlit.getBlue() + 20) << PixelProbe::describe (lit) << " " << PixelProbe::describe (unlit);
    EXPECT_GT (image.getPixelAt (100, 15).getBrightness(), 0.9f); // the white marker line, 99 .. 101
    slider.setLookAndFeel (nullptr);
}

TEST (MarloLookAndFeel, GlassBarAtMinimumStillShowsItsMarker)
{
    MarloLookAndFeel lf;
    struct Case
    {
        juce::Slider::SliderStyle style;
        int w, h;
        // One point on the marker line and one in the part of the bar that must stay dark, as
        // there is nothing to fill at the minimum.
        juce::Point<int> marker, empty;
    };
    // Bounds less the thumb radius 12 at each end. Horizontal: inner x 13, marker at 14.5 (a 2 px
    // line over 13.5 .. 15.5). Vertical: y 12 .. 188, marker at the inner bottom 187 (186 .. 188, clipped).
    const Case cases[] = { { juce::Slider::LinearHorizontal, 200, 30, { 14, 15 }, { 100, 15 } },
                           { juce::Slider::LinearVertical, 30, 200, { 15, 186 }, { 15, 100 } } };
    for (const auto& c : cases)
    {
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lf);
        slider.setBounds (0, 0, c.w, c.h);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.0, juce::dontSendNotification);
        const auto image = PixelProbe::render (slider, juce::Colours::black);
        EXPECT_GT (image.getPixelAt (c.marker.x, c.marker.y).getBrightness(), 0.85f) << c.w;
        EXPECT_LT (image.getPixelAt (c.empty.x, c.empty.y).getBrightness(), 0.1f) << c.w;
        slider.setLookAndFeel (nullptr);
    }
}

TEST (MarloLookAndFeel, GlassBarTextOnlyOnHorizontalBars)
{
    MarloLookAndFeel lf;
    // Draws a bar at its minimum, so that neither the fill nor the marker reaches the probed area.
    // For 200 x 30 that area is x 20 to 100 and y 4 to 26; for 30 x 200 it is x 4 to 26 and y 20
    // to 120.
    auto inkOf = [&lf] (juce::Slider::SliderStyle style, int w, int h, const juce::String& title) {
        juce::Slider slider (style, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lf);
        slider.setBounds (0, 0, w, h);
        slider.setRange (0.0, 100.0, 1.0);
        slider.setValue (0.0, juce::dontSendNotification);
        slider.getProperties().set (UiProperty::barTitle, title);
        const auto image = PixelProbe::render (slider, juce::Colours::black);
        slider.setLookAndFeel (nullptr);
        // Away from the marker (left or bottom end) and the value (right end): only a title inks there.
        const auto probe = w > h ? juce::Rectangle<int> (20, 4, w / 2 - 20, h - 8) : juce::Rectangle<int> (4, 20, w - 8, h / 2);
        return PixelProbe::inkCoverage (image, probe, juce::Colour (0xFF08090Fu), 60);
    };
    EXPECT_GT (inkOf (juce::Slider::LinearHorizontal, 200, 30, "DEPTH"), 0.02);
    // The same bar without a title must give exactly zero, which proves that the ink counted above
    // comes from the title.
    EXPECT_EQ (inkOf (juce::Slider::LinearHorizontal, 200, 30, ""), 0.0);
    EXPECT_EQ (inkOf (juce::Slider::LinearVertical, 30, 200, "DEPTH"), 0.0);
}

TEST (MarloLogo, FitsItsSquareCentredWithItsProportions)
{
    const auto logo = makeMarloLogoPath ({ 16.0f, 12.0f, 32.0f, 32.0f });
    const auto bounds = logo.getBounds();
    // Design extent: x 172 .. 852 (680), y 172 .. 838 (666).
    const float height = 32.0f * 666.0f / 680.0f;
    // The design is slightly wider than tall, so the width fills the square. The height becomes
    // about 31.34, and half of the 0.66 left over moves the top from 12 to about 12.33.
    EXPECT_NEAR (bounds.getX(), 16.0f, 0.01f);
    EXPECT_NEAR (bounds.getWidth(), 32.0f, 0.01f);
    EXPECT_NEAR (bounds.getHeight(), height, 0.01f);
    EXPECT_NEAR (bounds.getY(), 12.0f + (32.0f - height) / 2.0f, 0.01f);

    // In design units: inside the stem, the gap between stem and first bar, inside the last bar.
    const auto toArea = [&] (float x, float y) {
        // Turns design units into positions in the drawn logo. x 222, for example, is 50 units
        // from the left edge and lands at 16 + 50 x 32 / 680, about 18.35.
        const auto scale = 32.0f / 680.0f;
        return juce::Point<float> (16.0f + (x - 172.0f) * scale, bounds.getY() + (y - 172.0f) * scale);
    };
    EXPECT_TRUE (logo.contains (toArea (222.0f, 500.0f)));
    EXPECT_FALSE (logo.contains (toArea (295.0f, 500.0f)));
    EXPECT_TRUE (logo.contains (toArea (802.0f, 500.0f)));
    EXPECT_FALSE (logo.contains (toArea (260.0f, 820.0f))); // right of the diagonal cut
}

// Below a text scale of 1 text shrinks with the window, but never under 9 px: at 940 wide
// (scale 0.85) a 9.5 caption would be 8.1 px.
TEST (Fonts, NoTextBelowNinePixels)
{
    // 9.5 x 0.85 = 8.08 and 10.5 x 0.85 = 8.93 are both raised to 9. 12.5 x 0.85 = 10.63 is above
    // the limit and stays as it is.
    EXPECT_FLOAT_EQ (makeUiFont (9.5f, true, 0.85f).getHeight(), 9.0f);
    EXPECT_FLOAT_EQ (makeMonoFont (10.5f, true, 0.85f).getHeight(), 9.0f);
    EXPECT_FLOAT_EQ (makeUiFont (12.5f, true, 0.85f).getHeight(), 12.5f * 0.85f);
    MarloLookAndFeel lf;
    lf.setTextScale (0.85f);
    juce::Label label;
    label.setFont (makeUiFont (9.0f, true, 1.0f));
    EXPECT_FLOAT_EQ (lf.getLabelFont (label).getHeight(), 9.0f) << "a label's own font, held at 9 px too";
}

// The marker of a glass bar never hides a glyph: where the title or the value stands the
// line breaks off (its ends above and below the text still show where it is).
TEST (MarloLookAndFeel, GlassBarMarkerLeavesAGapBehindItsTexts)
{
    MarloLookAndFeel lf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lf);
    slider.setBounds (0, 0, 200, 24);
    slider.setRange (0.0, 100.0, 1.0);
    slider.getProperties().set (UiProperty::barTitle, "HF FOCUS");
    // The bar spans x 12 .. 188 (the thumb indent), its inside 13 .. 187: 10 % puts the
    // marker at 13 + 17.4, inside the title's letters.
    slider.setValue (10.0, juce::dontSendNotification);
    const auto image = PixelProbe::render (slider, juce::Colours::black);
    slider.setLookAndFeel (nullptr);
    // 13 + 17 = 30. The line is about 2 pixels wide, so the loop looks at columns 29 to 31.
    const int markerX = 13 + (int) (0.1f * 174.0f);
    int whiteInTextRow = 0, whiteAtEnds = 0;
    for (int x = markerX - 1; x <= markerX + 1; ++x)
    {
        // Row 12 is the middle of the 24-pixel bar, where the letters stand, and row 2 lies above
        // them. The high threshold counts just the almost pure white of the marker.
        whiteInTextRow += image.getPixelAt (x, 12).getBrightness() > 0.97f ? 1 : 0;
        whiteAtEnds += image.getPixelAt (x, 2).getBrightness() > 0.97f ? 1 : 0;
    }
    EXPECT_EQ (whiteInTextRow, 0) << "no marker through the middle of the title";
    EXPECT_GT (whiteAtEnds, 0) << "the marker's end above the text still shows";
}

// An alert with an icon draws the icon inside its box, in the column left of the text, so it
// neither sticks out of the box nor lies under the title.
TEST (MarloLookAndFeel, AlertIconStaysInsideTheBoxAndLeftOfTheTitle)
{
    MarloLookAndFeel lf;
    // createAlertWindow hands over a new window that the caller owns, so the unique_ptr deletes it
    // at the end of the test.
    std::unique_ptr<juce::AlertWindow> alert (lf.createAlertWindow (
        "Load Noise Profile", "This file is not a noise profile.\nThe current profile stays in use.", "OK", {}, {},
        juce::MessageBoxIconType::WarningIcon, 1, nullptr));
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (&alert->getLookAndFeel(), &lf) << "the alert draws in Marlo's look";
    // The snapshot paints the alert into an image without showing it or starting a modal loop.
    const auto image = alert->createComponentSnapshot (alert->getLocalBounds());
    WidgetImages::keep (image, "alert-warning");
    juce::Rectangle<int> amber;
    // Grows the smallest rectangle around the pixels close to the warning colour. The first hit
    // replaces the empty rectangle, because a union with that one would stretch the result to the
    // corner at 0, 0.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (PixelProbe::maxChannelDifference (image.getPixelAt (x, y), kWarnAmber) < 40)
                amber = amber.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : amber.getUnion ({ x, y, 1, 1 });
    ASSERT_FALSE (amber.isEmpty()) << "the warning icon is drawn";
    // The icon has to keep 8 pixels away from each side of the box, so one that is cut off at the
    // edge fails as well.
    EXPECT_TRUE (alert->getLocalBounds().reduced (8).contains (amber)) << amber.toString();
    EXPECT_LT (amber.getRight(), 80) << "left of the text column";
}
