#include "ui/MarloStyle.h"

#include "MarloFontData.h"

namespace
{
// The faces are embedded so that every machine draws the same text: the system's
// substitute for a missing face drops bold and changes every width.
struct EmbeddedFaces
{
    juce::Typeface::Ptr uiRegular = load (MarloFontData::InterRegular_otf, MarloFontData::InterRegular_otfSize);
    juce::Typeface::Ptr uiBold = load (MarloFontData::InterBold_otf, MarloFontData::InterBold_otfSize);
    juce::Typeface::Ptr uiHeavy = load (MarloFontData::InterExtraBold_otf, MarloFontData::InterExtraBold_otfSize);
    juce::Typeface::Ptr monoRegular = load (MarloFontData::B612MonoRegular_otf, MarloFontData::B612MonoRegular_otfSize);
    juce::Typeface::Ptr monoBold = load (MarloFontData::B612MonoBold_otf, MarloFontData::B612MonoBold_otfSize);

    static juce::Typeface::Ptr load (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
};

const EmbeddedFaces& faces()
{
    static const EmbeddedFaces embedded;
    return embedded;
}

juce::Font fontFrom (const juce::Typeface::Ptr& face, float height, const juce::String& fallbackName, bool bold)
{
    if (face == nullptr) // a face that did not load: the system's substitute rather than nothing
        return juce::Font (fallbackName, height, bold ? juce::Font::bold : juce::Font::plain);
    return juce::Font (face).withHeight (height);
}
} // namespace

juce::Font makeUiFont (float size, bool bold, float textScale)
{
    const auto& f = faces();
    return fontFrom (bold ? f.uiBold : f.uiRegular, scaledTextHeight (size, textScale), juce::Font::getDefaultSansSerifFontName(), bold);
}

juce::Font makeMonoFont (float size, bool bold, float textScale)
{
    const auto& f = faces();
    return fontFrom (bold ? f.monoBold : f.monoRegular, scaledTextHeight (size, textScale), juce::Font::getDefaultMonospacedFontName(),
                     bold);
}

juce::Font makeWordMarkFont (float height)
{
    return fontFrom (faces().uiHeavy, height, juce::Font::getDefaultSansSerifFontName(), true);
}
