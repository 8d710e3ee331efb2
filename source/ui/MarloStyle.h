#pragma once

// The one home of the editor's colours and typefaces: every widget, overlay and card
// takes its colours and fonts from here and defines none of its own.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

//== palette (ARGB) ==========================================================
inline const juce::Colour kBgTop { 0xFF090C14u };
inline const juce::Colour kBgBottom { 0xFF0C101Bu };
inline const juce::Colour kHeaderTop { 0xFF101523u };
inline const juce::Colour kHeaderBot { 0xFF090C14u };
inline const juce::Colour kWellBg { 0xFF06080Fu };
inline const juce::Colour kCardBg { 0xFF0F1422u };
inline const juce::Colour kCardDim { 0xFF0A0D16u };
inline const juce::Colour kControlTop { 0xFF161C2Du };
inline const juce::Colour kControlBot { 0xFF101524u };
inline const juce::Colour kControlHover { 0xFF1C243Au };
inline const juce::Colour kHairline { 0x18FFFFFFu };
inline const juce::Colour kHairlineDim { 0x0BFFFFFFu };
inline const juce::Colour kHairlineStrong { 0x2CFFFFFFu };
inline const juce::Colour kSpecularTop { 0x16FFFFFFu };
inline const juce::Colour kTextWhite { 0xFFFFFFFFu };
inline const juce::Colour kTextPrimary { 0xFFEEF1F8u };
inline const juce::Colour kTextSecondary { 0xFFA8B2C8u };
inline const juce::Colour kTextMuted { 0xFF8693ADu }; // 4.5:1 or more on every control and card fill
inline const juce::Colour kTextDim { 0xFF4F5970u };
inline const juce::Colour kAccent { 0xFF8B6CFFu };
inline const juce::Colour kAccentBright { 0xFFB49FFFu };
inline const juce::Colour kAccentLight { 0xFFC4B5FDu };
inline const juce::Colour kAccentMid { 0xFF6D4AFFu };
inline const juce::Colour kAccentDim { 0xFF5436D6u };
inline const juce::Colour kOrigSilver { 0xFF94A3B8u };
inline const juce::Colour kOrigLight { 0xFFE2E8F0u };
inline const juce::Colour kWarnAmber { 0xFFF59E0Bu };
inline const juce::Colour kWarnText { 0xFFFEF3C7u };
inline const juce::Colour kClipRed { 0xFFEF4444u };

// Colours of single elements.
inline const juce::Colour kToneBlue { 0xFF60A5FAu }; // the tone & polish presets' dot
inline const juce::Colour kLogoTop { 0xFFA890FFu };  // the logo's fill, top to bottom
inline const juce::Colour kLogoMid { 0xFF8F71FFu };  // also the glow around it and the word mark's foot
inline const juce::Colour kLogoBottom { 0xFF7C5CFFu };
inline const juce::Colour kWordMarkMid { 0xFFDCD4FFu }; // the word mark's gradient, between white and kLogoMid
inline const juce::Colour kBarWellTop { 0xFF060911u };  // the glass bar's well, top to bottom
inline const juce::Colour kBarWellBottom { 0xFF0B101Du };
inline const juce::Colour kPanelBg { 0xF70C101Cu };   // the preset and settings popovers' panel
inline const juce::Colour kTipBg { 0xF60C101Cu };     // the hover tip's bubble
inline const juce::Colour kDialogBg { 0xFA0D111Eu };  // the about box and the update dialog
inline const juce::Colour kInputVeil { 0x3CCBD5E1u }; // the unprocessed waveform over the processed one

//== component property keys read by MarloLookAndFeel ==========================
namespace UiProperty
{
inline constexpr const char* warnStyle = "warnStyle"; // bool, text buttons: toggled fill in amber
inline constexpr const char* heroFlip = "heroFlip";   // bool, text buttons: the prominent accent button
inline constexpr const char* barTitle = "barTitle";   // String, linear sliders: caption inside the bar
// bool, vertical linear sliders: the value sits on the output meter's level scale, so a bar
// beside the meter shows a level at the meter's height for it.
inline constexpr const char* levelScale = "levelScale";
} // namespace UiProperty

//== fonts ===================================================================
// Every size is multiplied by the window's text scale (0.85 .. 1.85, MarloLookAndFeel's;
// textScaleOf finds it for a component), so each window's text follows its own size, but
// never below kMinTextHeight: smaller text does not read at one pixel per point.
inline constexpr float kMinTextHeight = 9.0f;
inline float scaledTextHeight (float size, float textScale) { return std::max (size * textScale, kMinTextHeight); }

// Inter (embedded): regular or bold, height size x textScale.
juce::Font makeUiFont (float size, bool bold, float textScale);
// B612 Mono (embedded), for numbers, readouts and version strings: drawn for cockpit
// screens, its plain zero, open 6 and 9 and distinct 3 and 8 read as themselves at 9 px,
// where a dotted zero reads as an 8.
juce::Font makeMonoFont (float size, bool bold, float textScale);
// The word mark's heavy face (Inter ExtraBold) at a height as given.
juce::Font makeWordMarkFont (float height);
