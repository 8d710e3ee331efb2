"""The soaks' real voices: Debian's recorded G.722 prompts (asterisk-core-sounds-*-g722)."""
import os

SOUNDS = "/usr/share/asterisk/sounds"
VOICES = ["it_IT_m_Carlo", "fr_CA_f_June"]


def prompts(count, longest_seconds, fail):
    """COUNT spoken prompts of 1 to LONGEST_SECONDS s (G.722 is 8000 bytes a second), in
    name order, taken again from the start when there are fewer; `fail` says what is missing."""
    found = []
    for voice in VOICES:
        folder = os.path.join(SOUNDS, voice)
        if not os.path.isdir(folder):
            fail(folder + " is missing; run tools/install-deps.sh")
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if name.endswith(".g722") and 8000 <= os.path.getsize(path) <= 8000 * longest_seconds:
                found.append(path)
    return [found[i % len(found)] for i in range(count)]
