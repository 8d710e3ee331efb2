// marlo-icon: writes the application icon for the package, at build time.
//   marlo-icon FILE.svg | marlo-icon FILE.png SIZE
#include "icon/AppIcon.h"

#include <iostream>

namespace
{
// Writes to a temporary file beside the target and swaps it in only when the content is complete,
// so a failure leaves an existing icon as it was. The inner block closes the stream before the
// swap.
bool write (const juce::File& file, const std::function<bool (juce::OutputStream&)>& content)
{
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! content (out))
            return false;
        // The stream buffers its writes, so a full disk may show in the status only after a flush.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const juce::String usage = "usage: marlo-icon FILE.svg | marlo-icon FILE.png SIZE";
    if (argc < 2)
    {
        std::cerr << usage << std::endl;
        return 2;
    }
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    bool written = false;
    if (file.hasFileExtension ("svg") && argc == 2)
        written = write (file, [] (juce::OutputStream& out) { return out.writeText (AppIcon::svgText(), false, false, nullptr); });
    else if (file.hasFileExtension ("png") && argc == 3)
    {
        const auto side = juce::String (argv[2]).getIntValue();
        // getIntValue stops at the first character that is not a digit, so "64px" reads as 64.
        // Turning the number back into text and comparing rejects that, and "064" as well.
        if (side < 16 || side > 1024 || juce::String (side) != argv[2])
        {
            std::cerr << "marlo-icon: SIZE must be a whole number from 16 to 1024" << std::endl;
            return 2;
        }
        written = write (file, [side] (juce::OutputStream& out) { return juce::PNGImageFormat().writeImageToStream (AppIcon::image (side), out); });
    }
    else
    {
        std::cerr << usage << std::endl;
        return 2;
    }
    if (! written)
    {
        std::cerr << "marlo-icon: cannot write " << file.getFullPathName() << std::endl;
        return 1;
    }
    return 0;
}
