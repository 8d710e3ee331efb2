#include "PixelProbe.h"
#include "ui/MarloButtons.h"
#include "ui/MarloStyle.h"

#include <gtest/gtest.h>

using PixelProbe::maxChannelDifference;

namespace
{
enum class State
{
    off,
    on,
    hover,
    pressed,
    disabled,
    disabledHover,
    badge
};

// Draws one button in one state on the window background.
juce::Image draw (juce::Button& button, State state, int w, int h)
{
    button.setBounds (0, 0, w, h);
    button.setToggleState (state == State::on, juce::dontSendNotification);
    button.setEnabled (state != State::disabled && state != State::disabledHover);
    button.setState (state == State::hover || state == State::disabledHover ? juce::Button::buttonOver
                     : state == State::pressed                              ? juce::Button::buttonDown
                                                                            : juce::Button::buttonNormal);
    return PixelProbe::render (button, kBgTop);
}

// The brightest pixel of `area` by the sum of its channels.
juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best = juce::Colours::black;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getRed() + c.getGreen() + c.getBlue() > best.getRed() + best.getGreen() + best.getBlue())
                best = c;
        }
    return best;
}

// Left and right ends of the light pixels (text, lamps) in a band of columns and rows.
juce::Range<int> lightSpan (const juce::Image& image, juce::Rectangle<int> area)
{
    int lo = area.getRight(), hi = area.getX() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.45f)
            {
                lo = std::min (lo, x);
                hi = std::max (hi, x);
            }
    return { lo, hi + 1 };
}
} // namespace

// Every class in every state in one picture, kept for a person to look at when a probe fails.
TEST (Buttons, GridOfEveryClassAndState)
{
    const State states[] = { State::off, State::on, State::hover, State::pressed, State::disabled, State::badge };
    HeaderPillButton pill ("ACTIVE", "BYPASSED", false);
    HeaderPillButton warnPill ("MONO CHECK", "MONO CHECK", true);
    PresetTriggerButton trigger;
    ModuleTitleButton title ("PAUSE CLEANUP");
    IconButton prev (IconButton::Kind::Prev), undo (IconButton::Kind::Undo), settings (IconButton::Kind::Settings);
    struct Row
    {
        juce::Button* button;
        int w, h;
    };
    const Row rows[] = {
        { &pill, 110, 28 },
        { &warnPill, 128, 28 },
        { &trigger, 238, 32 },
        { &title, 200, 27 },
        { &prev, 28, 32 },
        { &undo, 32, 32 },
        { &settings, 32, 32 },
    };

    juce::Image grid (juce::Image::ARGB, 6 * 250, 7 * 40, true);
    juce::Graphics g (grid);
    g.fillAll (kBgTop);
    for (size_t r = 0; r < std::size (rows); ++r)
        for (size_t s = 0; s < std::size (states); ++s)
        {
            settings.showBadge = states[s] == State::badge;
            trigger.isOpen = states[s] == State::badge;
            const auto cell = draw (*rows[r].button, states[s], rows[r].w, rows[r].h);
            g.drawImageAt (cell, (int) s * 250 + 4, (int) r * 40 + 4);
        }
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("marlo-button-grid.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (grid, out));
    }
    EXPECT_GT (file.getSize(), 1000);

    // Every row draws something different in at least two of its states.
    for (size_t r = 0; r < std::size (rows); ++r)
    {
        const auto a = grid.getClippedImage ({ 4, (int) r * 40 + 4, rows[r].w, rows[r].h });
        const auto b = grid.getClippedImage ({ 254, (int) r * 40 + 4, rows[r].w, rows[r].h });
        const auto c = grid.getClippedImage ({ 504, (int) r * 40 + 4, rows[r].w, rows[r].h });
        int differing = 0;
        for (int y = 0; y < rows[r].h; ++y)
            for (int x = 0; x < rows[r].w; ++x)
                differing += (a.getPixelAt (x, y) != b.getPixelAt (x, y) || a.getPixelAt (x, y) != c.getPixelAt (x, y));
        EXPECT_GT (differing, 20) << "row " << r;
    }
}

TEST (Buttons, HeaderPillLampAndTextFollowTheToggle)
{
    HeaderPillButton pill ("ACTIVE", "BYPASSED", false);
    HeaderPillButton warn ("MONO CHECK", "MONO CHECK", true);
    const auto off = draw (pill, State::off, 110, 28);
    const auto on = draw (pill, State::on, 110, 28);
    const auto warnOn = draw (warn, State::on, 128, 28);
    const auto warnOff = draw (warn, State::off, 128, 28);

    // The lamp's centre at (12, 14): a bright disc when on, the hollow of a ring when off.
    EXPECT_LE (maxChannelDifference (on.getPixelAt (12, 14), kAccentBright), 12) << PixelProbe::describe (on.getPixelAt (12, 14));
    EXPECT_LE (maxChannelDifference (warnOn.getPixelAt (12, 14), kWarnText), 12);
    EXPECT_GT (maxChannelDifference (off.getPixelAt (12, 14), kAccentBright), 100);
    // The warn pill turns amber only while on: red well above blue on, neutral off.
    const auto warnFill = warnOn.getPixelAt (100, 4), warnIdle = warnOff.getPixelAt (100, 4);
    EXPECT_GT (warnFill.getRed(), warnFill.getBlue() + 20) << PixelProbe::describe (warnFill);
    EXPECT_LE (std::abs (warnIdle.getRed() - warnIdle.getBlue()), 14) << PixelProbe::describe (warnIdle);
    // "BYPASSED" (off) is wider than "ACTIVE" (on); both are centred in the text area.
    const juce::Rectangle<int> textArea (21, 8, 110 - 29, 12);
    const auto offText = lightSpan (off, textArea), onText = lightSpan (on, textArea);
    EXPECT_GT (offText.getLength(), onText.getLength() + 8);
}

TEST (Buttons, ModuleTitleKeepsLampAndLongTitleCentredTogether)
{
    for (const char* name : { "LEVEL", "PAUSE CLEANUP" })
    {
        ModuleTitleButton title (name);
        const auto image = draw (title, State::on, 248, 27);
        // Lamp plus title, inside the outline.
        const auto span = lightSpan (image, { 3, 6, 242, 15 });
        const int centre = (span.getStart() + span.getEnd()) / 2;
        EXPECT_NEAR (centre, 124, 4) << name << " " << span.getStart() << ".." << span.getEnd();
        // The lit lamp sits 13 px to the left of the title's start.
        const float tw = std::ceil (makeUiFont (11.5f, true, 1.0f).withExtraKerningFactor (0.08f).getStringWidthFloat (name));
        const float x0 = 124.0f - (13.0f + tw) / 2.0f;
        EXPECT_LE (maxChannelDifference (image.getPixelAt ((int) (x0 + 3.0f), 13), kAccentBright), 16) << name;
    }
}

TEST (Buttons, IconButtonStates)
{
    IconButton undo (IconButton::Kind::Undo);
    const auto normal = draw (undo, State::off, 32, 32);
    const auto hover = draw (undo, State::hover, 32, 32);
    const auto pressed = draw (undo, State::pressed, 32, 32);
    const auto disabledHover = draw (undo, State::disabledHover, 32, 32);

    // Icon: secondary text colour, white under the mouse, dim when disabled.
    const juce::Rectangle<int> icon (8, 8, 16, 16);
    EXPECT_LE (maxChannelDifference (brightest (normal, icon), kTextSecondary), 24) << PixelProbe::describe (brightest (normal, icon));
    EXPECT_LE (maxChannelDifference (brightest (hover, icon), kTextWhite), 24);
    EXPECT_LE (maxChannelDifference (brightest (disabledHover, icon), kTextDim), 24)
        << PixelProbe::describe (brightest (disabledHover, icon));
    // Outline: strong under the mouse, plain when disabled even under the mouse.
    EXPECT_GT (hover.getPixelAt (16, 0).getBrightness(), disabledHover.getPixelAt (16, 0).getBrightness() + 0.03f);
    // Box: pressed starts from the darker control colour.
    EXPECT_LT (pressed.getPixelAt (16, 3).getBrightness(), normal.getPixelAt (16, 3).getBrightness());
    // Disabled box at low opacity: close to the background.
    EXPECT_LT (maxChannelDifference (disabledHover.getPixelAt (16, 28), kBgTop), maxChannelDifference (normal.getPixelAt (16, 28), kBgTop));
}

TEST (Buttons, SettingsBadgeOnlyWhileShown)
{
    IconButton settings (IconButton::Kind::Settings);
    const auto plain = draw (settings, State::off, 32, 32);
    settings.showBadge = true;
    const auto badged = draw (settings, State::off, 32, 32);
    // Badge disc (23.5, 2.5, 6.5, 6.5): centre 26.75, 5.75.
    EXPECT_LE (maxChannelDifference (badged.getPixelAt (26, 5), kAccentBright), 10);
    EXPECT_GT (maxChannelDifference (plain.getPixelAt (26, 5), kAccentBright), 100);
}

TEST (Buttons, PresetTriggerShowsTheOpenStyleWithoutTheMouse)
{
    PresetTriggerButton trigger;
    const auto closed = draw (trigger, State::off, 238, 32);
    trigger.isOpen = true;
    const auto open = draw (trigger, State::off, 238, 32);
    const juce::Rectangle<int> chevron (238 - 18, 12, 10, 8);
    EXPECT_GT (brightest (open, chevron).getBlue(), 0xE0) << PixelProbe::describe (brightest (open, chevron));
    EXPECT_LT (brightest (closed, chevron).getBlue(), 0xC8) << PixelProbe::describe (brightest (closed, chevron)); // kTextMuted
    // Open fills the field with white at 0x14.
    EXPECT_LE (maxChannelDifference (open.getPixelAt (120, 3), PixelProbe::over (juce::Colours::white.withAlpha ((juce::uint8) 0x14), kBgTop)), 1);
    EXPECT_EQ (closed.getPixelAt (120, 3), kBgTop);
    // The category dot in its colour.
    EXPECT_LE (maxChannelDifference (open.getPixelAt (14, 16), juce::Colour (0xFF94A3B8u)), 4);
}
