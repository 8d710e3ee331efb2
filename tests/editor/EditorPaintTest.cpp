/*
 * Opens real editors without a desktop window, draws them into images and compares single pixels
 * with colours worked out from the style constants. A test sets parameters, stored settings or
 * meter values through the fixture's processor, takes a snapshot, and reads points chosen from the
 * editor's current layout or from fixed places at the default size. Expected colours are built as
 * the painting builds them, by blending gradients and laying translucent colours over what is
 * beneath. The last tests look at the opening size and view instead of pixels.
 */
#include "EditorFixture.h"
#include "PixelProbe.h"
#include "PublishedMeters.h"
#include "processor/ParameterIds.h"
#include "ui/MarloStyle.h"

#include <gtest/gtest.h>

using PixelProbe::lerp;
using PixelProbe::maxChannelDifference;
using PixelProbe::over;

namespace
{
// The tests run no message loop, so the editor's timer is ticked by hand before drawing; new meter
// values are published before this call. At scale 1 an image pixel has the same coordinates as the
// editor.
juce::Image snapshotOf (MarloEditor& editor)
{
    editor.timerCallback();
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

// A macro, so that a failure is reported at the line of the test. It ends without a semicolon,
// which lets a caller stream more text after it. The arguments are evaluated again for the
// message, so they must have no side effects.
#define EXPECT_PIXEL_NEAR(image, x, y, expected, tolerance)                                              \
 EXPECT_LE (maxChannelDifference ((image).getPixelAt (x, y), expected), tolerance)                       \
     << "at " << (x) << "," << (y) << ": " << PixelProbe::describe ((image).getPixelAt (x, y)) << " vs " \
     << PixelProbe::describe (expected)

// In the order of the layout's cards 1 to 7: entry i switches card i + 1, because card 0 is the
// analysis band. Keep the two orders in step.
const char* const moduleSwitches[] = { ParamId::declickOn, ParamId::denoiseOn, ParamId::eqOn, ParamId::levelAuto,
                                       ParamId::deessOn, ParamId::gateOn, ParamId::outputOn };
} // namespace

TEST (EditorPaint, OpensAtTheDefaultSizeWithTheHeaderGradient)
{
    EditorFixture f;
    auto& editor = f.open();
    ASSERT_EQ (editor.getWidth(), 1140);
    ASSERT_EQ (editor.getHeight(), 652);
    const auto image = snapshotOf (editor);

    // Between the master pill (ends at 310) and the preset well (starts at 385).
    for (int y : { 0, 28, 54 })
        EXPECT_PIXEL_NEAR (image, 350, y, lerp (kHeaderTop, kHeaderBot, ((float) y + 0.5f) / 56.0f), 2);
    // Row 55 is the header's last, where the translucent hairline lies over the gradient. Colours
    // are taken at the pixel's centre, hence 55.5 / 56.
    EXPECT_PIXEL_NEAR (image, 350, 55, over (kHairline, lerp (kHeaderTop, kHeaderBot, 55.5f / 56.0f)), 2);
    // The window background below the header, left of the cards.
    EXPECT_PIXEL_NEAR (image, 5, 400, lerp (kBgTop, kBgBottom, 400.5f / 652.0f), 2);
}

TEST (EditorPaint, LogoFillsItsSquareAndTheWordMarkIsHeavy)
{
    EditorFixture f;
    const auto image = snapshotOf (f.open());
    // One flat colour stands for the whole header gradient when ink is measured. The strip left of
    // the logo runs the full 56 px and must still count as 0.
    const auto header = kHeaderTop;

    EXPECT_GT (PixelProbe::inkCoverage (image, { 16, 12, 32, 32 }, header), 0.35);
    EXPECT_EQ (PixelProbe::inkCoverage (image, { 0, 0, 15, 56 }, header), 0.0);
    EXPECT_LT (PixelProbe::inkCoverage (image, { 49, 12, 6, 32 }, header), 0.02);
    // Inside the stem (design point 225, 494): the violet fill.
    const auto stem = image.getPixelAt (18, 27);
    EXPECT_GT (stem.getBlue(), 0xD0) << PixelProbe::describe (stem);
    EXPECT_GT (stem.getBlue(), stem.getRed());
    EXPECT_GT (stem.getRed(), stem.getGreen());

    // The same word in the regular face, drawn at the same place.
    juce::Image regular (juce::Image::ARGB, 1140, 56, true);
    {
        // Drawn on the same flat header colour and in the header's own coordinates, so one word
        // area and one background serve for measuring both images.
        juce::Graphics g (regular);
        g.fillAll (header);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (makeUiFont (22.0f, false, 1.0f).withExtraKerningFactor (0.08f), "MARLO", 57.0f, 36.5f);
        juce::Path word;
        glyphs.createPath (word);
        g.setColour (juce::Colours::white);
        g.fillPath (word);
    }
    const juce::Rectangle<int> wordArea (55, 10, 110, 34);
    const auto heavyInk = PixelProbe::inkCoverage (image, wordArea, header);
    const auto regularInk = PixelProbe::inkCoverage (regular, wordArea, header);
    EXPECT_GT (heavyInk, 1.5 * regularInk) << heavyInk << " vs " << regularInk;
}

TEST (EditorPaint, CardsAreLitOnlyWithMasterAndModuleOn)
{
    struct Case
    {
        const char* what;
        bool master;
        std::array<bool, 7> modules;
        bool learning;
        std::array<bool, 7> lit;
    };
    // Denoise is switched off in both learning rows. Learning lights its card all the same, but
    // not when the master switch is off, which overrides both.
    const Case cases[] = {
        { "all on", true, { 1, 1, 1, 1, 1, 1, 1 }, false, { 1, 1, 1, 1, 1, 1, 1 } },
        { "denoise and de-ess off", true, { 1, 0, 1, 1, 0, 1, 1 }, false, { 1, 0, 1, 1, 0, 1, 1 } },
        { "master off dims every card", false, { 1, 1, 1, 1, 1, 1, 1 }, false, { 0, 0, 0, 0, 0, 0, 0 } },
        { "learning keeps denoise lit", true, { 1, 0, 1, 1, 1, 1, 1 }, true, { 1, 1, 1, 1, 1, 1, 1 } },
        { "learning with master off", false, { 1, 0, 1, 1, 1, 1, 1 }, true, { 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        // A new fixture for each case, so neither switches nor learning carry over from the one
        // before.
        EditorFixture f;
        f.setParameter (ParamId::masterActive, c.master ? 1.0f : 0.0f);
        for (size_t i = 0; i < 7; ++i)
            f.setParameter (moduleSwitches[i], c.modules[i] ? 1.0f : 0.0f);
        if (c.learning)
            f.processor.toggleNoiseLearning(); // no audio runs: learning shows at once
        auto& editor = f.open();
        const auto image = snapshotOf (editor);
        const auto& cards = editor.currentLayout().cards;
        for (size_t i = 0; i < 7; ++i)
        {
            // The point 5 px inside the left edge is bare card: the contents start 11 px in, so no
            // control covers it.
            const auto card = cards[i + 1];
            EXPECT_PIXEL_NEAR (image, card.getX() + 5, card.getCentreY(), c.lit[i] ? kCardBg : kCardDim, 1)
                << c.what << ", card " << i + 1;
        }
        // The analysis band and the flip card are always lit.
        for (size_t i : { (size_t) 0, (size_t) 8 })
            EXPECT_PIXEL_NEAR (image, cards[i].getX() + 5, cards[i].getCentreY(), kCardBg, 1) << c.what << ", card " << i;
    }
}

TEST (EditorPaint, StatusPillGlowsOnlyWhenTheSpecPasses)
{
    EditorFixture f;
    auto& editor = f.open();
    const auto pill = editor.currentLayout().statusLabel;
    ASSERT_EQ (pill, juce::Rectangle<int> (970, 72, 146, 24));
    // The pixel is at y = 72 + 12 = 84, and its centre is (12 + 0.5) / 24, about 0.52 of the way
    // down the pill's gradient.
    const int x = pill.getX() + 4, y = pill.getCentreY();
    const float t = ((float) (y - pill.getY()) + 0.5f) / (float) pill.getHeight();

    publishMeters (f.processor, [] (MeterSnapshot& m) { m.deliveryPass = false; });
    auto image = snapshotOf (editor);
    EXPECT_PIXEL_NEAR (image, x, y, over (juce::Colours::white.withAlpha ((juce::uint8) 0x09), kCardBg), 2);

    publishMeters (f.processor, [] (MeterSnapshot& m) {
        m.deliveryPass = m.deliveryJudged = true;
        m.deliveryMode = 1; // the default level mode's rows
    });
    image = snapshotOf (editor);
    // The order matters with translucent colours: the glow goes onto the card first and the
    // gradient fill over it.
    const auto glow = over (kAccentLight.withAlpha ((juce::uint8) 0x2E), kCardBg);
    const auto fill = lerp (kAccentLight.withAlpha ((juce::uint8) 0x7A), kAccent.withAlpha ((juce::uint8) 0x47), t);
    EXPECT_PIXEL_NEAR (image, x, y, over (fill, glow), 4);

    // With the master switch off the pill is plain whatever the delivery check says.
    f.setParameter (ParamId::masterActive, 0.0f);
    // No meters are published in between, so the passing result still stands and the master switch
    // alone makes the difference.
    image = snapshotOf (editor);
    EXPECT_PIXEL_NEAR (image, x, y, over (juce::Colours::white.withAlpha ((juce::uint8) 0x09), kCardBg), 2);
}

TEST (EditorPaint, StoredWidthsOpenAtTheirSizeAndHostResizesStoreNothing)
{
    struct Case
    {
        int stored, w, h;
    };
    for (const auto c : { Case { 1360, 1360, 778 }, Case { 900, 1140, 652 }, Case { 1700, 1680, 960 } })
    {
        EditorFixture f;
        // The width has to be stored before the editor opens. The height is passed back unchanged,
        // yet the window gets the one that belongs to its width, such as 778 for 1360.
        f.processor.uiSettings.setEditorSize (c.stored, f.processor.uiSettings.values().editorHeight);
        auto& editor = f.open();
        EXPECT_EQ (editor.getWidth(), c.w) << c.stored;
        EXPECT_EQ (editor.getHeight(), c.h) << c.stored;
        EXPECT_TRUE (editor.sizeRules().sizeHoldActive);
        EXPECT_EQ (editor.sizeRules().sizeRetryCount, 0);
    }

    EditorFixture f;
    auto& editor = f.open();
    editor.setSize (1000, 572); // as a host does, with no mouse button held
    EXPECT_EQ (f.processor.uiSettings.values().editorWidth, 1140);
    EXPECT_EQ (f.processor.uiSettings.values().editorHeight, 652);
    EXPECT_FALSE (UiSettingsFile::location().existsAsFile());
    EXPECT_EQ (editor.currentLayout().cards[7].getRight(), 1000 - 14); // laid out anew all the same
}

TEST (EditorPaint, EveryNewEditorOpensInTheSimpleView)
{
    EditorFixture f;
    // The second open() closes this editor and creates another for the same processor, so the view
    // is shown not to outlive its window. A reference kept from the first open() would dangle by
    // then.
    f.open().setFineTuneView (true);
    EXPECT_TRUE (f.editor->isFineTuneView());
    EXPECT_FALSE (f.open().isFineTuneView());
}
