/*
 * Creates a uniquely named, locked file in the target's folder, fills it and renames it over the
 * target, and clears away such files left by dead processes. The constructor tries to open the
 * file, `write` and `moveIntoPlace` work through the descriptor it got, and the destructor unlinks
 * whatever was not moved. Names tie the two halves together: what `nameFor` builds,
 * `isNamedAsTemporaryOf` takes apart, and `removeStale` hands the process id found there to
 * `removeWhenStale`, which deletes after checking lock, process and file identity.
 */
#include "render/TemporaryOutput.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const kMarker = ".marlo-part-";
constexpr int kNonceDigits = 8;

// For a.wav, process 42 and nonce 0xbeef this gives .a.wav.marlo-part-42-0000beef.wav. The zero
// padding matters: the parser accepts exactly kNonceDigits lower-case hex digits.
juce::String nameFor (const juce::File& target, int process, juce::uint32 nonce)
{
    return "." + target.getFileName() + kMarker + juce::String (process) + "-"
         + juce::String::toHexString ((juce::int64) nonce).paddedLeft ('0', kNonceDigits) + target.getFileExtension();
}

using FileStatus = struct stat;

bool sameFile (const FileStatus& a, const FileStatus& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Signal 0 delivers nothing and just tests for existence. Failing with EPERM means the process
// lives under another user, so ESRCH alone counts as gone. Zero and negative ids would address
// process groups, hence the first test.
bool processIsGone (int process) { return process > 0 && ::kill (process, 0) != 0 && errno == ESRCH; }

// Removes `file` when it is a stale temporary; true when it did.
bool removeWhenStale (const juce::File& file, int writer)
{
    const auto path = file.getFullPathName().toRawUTF8();
    FileStatus named {};
    // lstat does not follow links, so a symbolic link fails the regular-file test instead of
    // leading to its destination.
    if (::lstat (path, &named) != 0 || ! S_ISREG (named.st_mode) || named.st_uid != ::geteuid())
        return false;
    // The name may have changed hands since the lstat: O_NOFOLLOW refuses a link put there, and
    // O_NONBLOCK keeps a FIFO from hanging the open.
    const auto fd = ::open (path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    FileStatus opened {};
    auto removed = false;
    // The lock first: a live writer holds it whatever its process id now names.
    if (::fstat (fd, &opened) == 0 && sameFile (named, opened) && ::flock (fd, LOCK_EX | LOCK_NB) == 0
        && processIsGone (writer))
    {
        FileStatus again {};
        // The name is looked up once more under the lock, since its file may have been renamed or
        // replaced after the open; unlink acts on the name, not on the descriptor.
        removed = ::lstat (path, &again) == 0 && sameFile (again, opened) && ::unlink (path) == 0;
    }
    ::close (fd);
    return removed;
}
} // namespace

TemporaryOutput::TemporaryOutput (const juce::File& target) : finalFile (target)
{
    static std::mutex randomLock;
    static std::mt19937 random { std::random_device {}() };
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt)
    {
        juce::uint32 nonce = 0;
        {
            // The generator is shared by every instance in the process, and std::mt19937 has no
            // locking of its own.
            const std::scoped_lock lock (randomLock);
            nonce = (juce::uint32) random();
        }
        const auto candidate = target.getSiblingFile (nameFor (target, (int) ::getpid(), nonce));
        // O_EXCL makes creation fail with EEXIST when the name is taken, which is the one error
        // worth another nonce; others end the loop.
        descriptor = ::open (candidate.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0)
        {
            temporary = candidate;
            ::flock (descriptor, LOCK_EX | LOCK_NB); // a file just made: nobody else holds it
        }
        else if (errno != EEXIST)
            break;
    }
}

TemporaryOutput::~TemporaryOutput()
{
    if (descriptor < 0)
        return;
    // The name is this process's alone (its id and a nonce, made exclusively): whatever is under
    // it now, this one or a file a writer moved there, is this render's.
    if (! moved)
        ::unlink (temporary.getFullPathName().toRawUTF8());
    ::close (descriptor);
}

bool TemporaryOutput::write (const void* data, size_t size)
{
    for (auto* bytes = static_cast<const char*> (data); size > 0 && descriptor >= 0;)
    {
        const auto done = ::write (descriptor, bytes, size);
        // Interrupted before anything was written, so the same bytes are tried again.
        if (done < 0 && errno == EINTR)
            continue;
        // A return of zero counts as failure too, or the loop could spin without progress.
        if (done <= 0)
            return false;
        // A write may take part of the data: after 300 of 1000 bytes, the next round offers the
        // remaining 700.
        bytes += done;
        size -= (size_t) done;
    }
    return descriptor >= 0;
}

bool TemporaryOutput::moveIntoPlace()
{
    if (descriptor < 0 || moved)
        return false;
    // On failure `moved` stays false, so the destructor still removes the temporary. On success
    // the descriptor stays open until then.
    moved = ::rename (temporary.getFullPathName().toRawUTF8(), finalFile.getFullPathName().toRawUTF8()) == 0;
    return moved;
}

bool TemporaryOutput::isNamedAsTemporaryOf (const juce::String& fileName, const juce::String& targetName, int& writer)
{
    const auto extension = juce::File (targetName).getFileExtension();
    if (! fileName.startsWithChar ('.') || ! fileName.endsWith (extension))
        return false;
    const auto body = fileName.substring (1, fileName.length() - extension.length());
    // The last marker belongs to the outermost temporary; earlier ones are part of the inner name.
    // The body a.wav.marlo-part-42-0000beef splits at 5 into a.wav and 42-0000beef.
    const auto marker = body.lastIndexOf (kMarker);
    if (marker <= 0)
        return false;
    const auto stamp = body.substring (marker + (int) std::strlen (kMarker));
    const auto process = stamp.upToFirstOccurrenceOf ("-", false, false);
    const auto nonce = stamp.fromFirstOccurrenceOf ("-", false, false);
    if (process.isEmpty() || process.length() > 10 || ! process.containsOnly ("0123456789") || nonce.length() != kNonceDigits
        || ! nonce.containsOnly ("0123456789abcdef"))
        return false;
    // A temporary of a temporary: the first pass of --exact-loudness draws its plot into one.
    const auto inner = body.substring (0, marker);
    // The inner writer is dropped: the outermost stamp names the process that made this file.
    // `writer` is set on success alone.
    int innerWriter = 0;
    if (inner != targetName && ! isNamedAsTemporaryOf (inner, targetName, innerWriter))
        return false;
    writer = process.getIntValue();
    return true;
}

juce::Array<juce::File> TemporaryOutput::removeStale (const juce::Array<juce::File>& targets)
{
    // One look at each folder, however many targets it holds.
    std::map<juce::String, juce::StringArray> namesByFolder;
    for (const auto& t : targets)
        if (t != juce::File())
            namesByFolder[t.getParentDirectory().getFullPathName()].addIfNotAlreadyThere (t.getFileName());

    juce::Array<juce::File> removed;
    for (const auto& [folder, names] : namesByFolder)
    {
        const juce::File dir (folder);
        if (! dir.isDirectory())
            continue;
        // The wildcard is a coarse filter over this folder without its subfolders; the full name
        // check below decides.
        for (const auto& entry : juce::RangedDirectoryIterator (dir, false, ".*" + juce::String (kMarker) + "*", juce::File::findFiles))
        {
            const auto candidate = entry.getFile();
            for (const auto& name : names)
            {
                int writer = 0;
                if (isNamedAsTemporaryOf (candidate.getFileName(), name, writer))
                {
                    if (removeWhenStale (candidate, writer))
                        removed.add (candidate);
                    // One matching target settles the file, whether or not it was removed, so it
                    // is not tried again for another name.
                    break;
                }
            }
        }
    }
    return removed;
}
