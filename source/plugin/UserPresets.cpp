/*
 * Keeps presets as files in one folder and goes by what a fresh reading of that folder shows. list
 * reads and checks each candidate file and notes a problem where one fails. find picks the
 * readable entry of an exact name from that list; rename and remove start from it, and save asks
 * it when the name is taken, so a file with a problem is refused rather than replaced, moved or
 * deleted. Names pass nameProblem before they become paths to write to. Nothing is cached, so each
 * find reads the folder again.
 */
#include "UserPresets.h"

#include "zavrin/MakerFolders.h"
#include "zavrin/TextFromBytes.h"
#include "zavrin/WholeFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

namespace kasmo
{
namespace
{
/** The file names every file system of the maker's platforms keeps for itself. */
bool isReservedName (const juce::String& name)
{
    static const std::array<const char*, 4> devices { "CON", "PRN", "AUX", "NUL" };
    // Only the part before the first point counts, without spaces at its end, so "con.old" is as
    // reserved as "CON".
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd();

    for (const auto* device : devices)
        if (stem.equalsIgnoreCase (device))
            return true;

    // COM1 to COM9, LPT1 to LPT9.
    return stem.length() == 4 && (stem.startsWithIgnoreCase ("COM") || stem.startsWithIgnoreCase ("LPT"))
           && stem.getLastCharacter() >= '1' && stem.getLastCharacter() <= '9';
}

bool endsWith (const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare (text.size() - ending.size(), ending.size(), ending) == 0;
}

/** A folder's listing, closed when it goes. */
struct FolderListing
{
    // A folder that is missing or cannot be opened leaves directory null, which must not be passed
    // to closedir.
    explicit FolderListing (const juce::File& folder) : directory (::opendir (folder.getFullPathName().toRawUTF8())) {}
    ~FolderListing()
    {
        if (directory != nullptr)
            ::closedir (directory);
    }

    // A copy would close the same directory a second time.
    FolderListing (const FolderListing&) = delete;
    FolderListing& operator= (const FolderListing&) = delete;

    DIR* directory;
};

/** The real path of a file, links resolved; empty when it has none. */
std::string realPath (const juce::File& file)
{
    // Given a null buffer, realpath allocates its result with malloc, hence std::free as the
    // deleter. It returns null when the file, or the target of a link, does not exist.
    const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (file.getFullPathName().toRawUTF8(), nullptr), &std::free);
    return resolved != nullptr ? std::string (resolved.get()) : std::string();
}
} // namespace

juce::File UserPresets::defaultFolder()
{
    return zavrin::MakerFolders::data().getChildFile ("Kasmo Echo").getChildFile ("Presets");
}

UserPresets::UserPresets (StateCheck check, juce::File presetsFolder)
    : isState (std::move (check)),
      folder (std::move (presetsFolder))
{
}

// The name goes into the path as it stands, so callers must have passed it through nameProblem: a
// separator in it could lead out of the folder.
juce::File UserPresets::fileFor (const juce::String& name) const
{
    return folder.getChildFile (name + fileExtension);
}

std::vector<UserPresets::Entry> UserPresets::list() const
{
    std::vector<Entry> entries;
    const FolderListing listing (folder);

    // A folder that cannot be opened, such as one not made yet, counts as holding no presets.
    if (listing.directory == nullptr)
        return entries;

    // The folder may itself be reached through a link, so its real path is what the links' real
    // targets have to be compared with.
    const auto folderPath = realPath (folder);
    const std::string extension (fileExtension);

    // Names come as the file system's bytes, decoded at the door like any
    // outside text; hidden files (a save in progress among them) are left out.
    while (const auto* item = ::readdir (listing.directory))
    {
        const std::string fileName (item->d_name);

        if (fileName.empty() || fileName[0] == '.' || ! endsWith (fileName, extension) || fileName.size() == extension.size())
            continue;

        const auto nameBytes = fileName.substr (0, fileName.size() - extension.size());
        Entry entry;
        entry.name = zavrin::textFromBytes (nameBytes.data(), nameBytes.size());

        // Such a file is listed with its decoded name but without a path, because a path built
        // from that text might not lead back to the same bytes.
        if (! zavrin::isWellFormedUtf8 (nameBytes.data(), nameBytes.size()))
        {
            entry.problem = "its file's name is not text";
            entries.push_back (std::move (entry));
            continue;
        }

        entry.file = folder.getChildFile (juce::String::fromUTF8 (fileName.data(), static_cast<int> (fileName.size())));

        struct stat status
        {
        };

        const auto path = entry.file.getFullPathName().toStdString();

        // lstat looks at the link itself, where stat would follow it and report on the target.
        if (::lstat (path.c_str(), &status) == 0 && S_ISLNK (status.st_mode))
        {
            const auto target = realPath (entry.file);

            // The slash keeps a sibling folder out: for /a/Presets, the target /a/Presets2/x has
            // the same first ten characters but differs at the eleventh. A link without a target
            // has an empty real path and is refused too.
            if (target.empty() || folderPath.empty() || target.compare (0, folderPath.size() + 1, folderPath + "/") != 0)
            {
                entry.problem = "it is a link that leads out of the presets folder";
                entries.push_back (std::move (entry));
                continue;
            }
        }

        switch (zavrin::WholeFile::read (entry.file, maxFileBytes, entry.state))
        {
            case zavrin::WholeFile::Found::contents:
                if (entry.state.isEmpty())
                    entry.problem = "it is empty";
                else if (isState != nullptr && ! isState (entry.state))
                    entry.problem = "it is not a preset of Kasmo Echo, or it is damaged";
                break;
            case zavrin::WholeFile::Found::notAFile: entry.problem = "it is not a file"; break;
            case zavrin::WholeFile::Found::tooLarge: entry.problem = "it is larger than any preset"; break;
            case zavrin::WholeFile::Found::unreadable: entry.problem = "it cannot be read"; break;
            // There is nothing to list, for instance when the file was removed after readdir named
            // it. The continue belongs to the while loop, so no entry is added.
            case zavrin::WholeFile::Found::nothing: continue;
        }

        // Keeps the rule that an entry with a problem carries no bytes, whichever check it failed.
        if (! entry.isReadable())
            entry.state.reset();

        entries.push_back (std::move (entry));
    }

    // readdir promises no order; the natural comparison puts "Echo 2" before "Echo 10".
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.name.compareNatural (b.name) < 0; });
    return entries;
}

std::optional<UserPresets::Entry> UserPresets::find (const juce::String& name) const
{
    // The list is a temporary that lives until the loop ends, so the entry can be moved out of it
    // instead of copying its state.
    for (auto& entry : list())
        if (entry.isReadable() && entry.name == name)
            return std::move (entry);

    return {};
}

juce::String UserPresets::nameProblem (const juce::String& name)
{
    if (name.trim().isEmpty())
        return "A preset needs a name.";

    if (name.trim() != name)
        return "A name cannot begin or end with a space.";

    // The second test counts bytes: the ending takes 12 of the 255, which leaves 243 for the name.
    // 81 characters of three bytes each just fit, while 82 make 246 bytes and are refused, though
    // both are under the limit in characters.
    if (name.length() > maxNameLength || name.getNumBytesAsUTF8() + std::strlen (fileExtension) > 255)
        return "A name has at most " + juce::String (maxNameLength) + " characters.";

    if (name.containsAnyOf ("/\\:"))
        return "A name cannot hold /, \\ or :.";

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return "A name cannot hold control characters.";

    if (name.startsWithChar ('.'))
        return "A name cannot begin with a point.";

    if (isReservedName (name))
        return name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase() + " is a name that file systems keep for themselves.";

    return {};
}

juce::Result UserPresets::save (const juce::String& name, const juce::MemoryBlock& state) const
{
    if (const auto problem = nameProblem (name); problem.isNotEmpty())
        return juce::Result::fail (problem);

    const auto file = fileFor (name);

    // exists follows links, so a link without a target would pass for a free name; isSymbolicLink
    // catches it.
    if (file.exists() || file.isSymbolicLink())
    {
        const auto existing = find (name);

        if (! existing.has_value())
            return juce::Result::fail ("A file of that name that is no readable preset is in the way; it was left as it is.");
    }

    return zavrin::WholeFile::replace (file, state.getData(), state.getSize());
}

juce::Result UserPresets::rename (const juce::String& from, const juce::String& to) const
{
    const auto existing = find (from);

    if (! existing.has_value())
        return juce::Result::fail ("There is no readable preset named \"" + from + "\".");

    if (const auto problem = nameProblem (to); problem.isNotEmpty())
        return juce::Result::fail (problem);

    const auto target = fileFor (to);

    // moveFileTo replaces a file that is already there, so the target has to be free. This also
    // refuses a preset's present name as its new one.
    if (target.exists() || target.isSymbolicLink())
        return juce::Result::fail ("A preset named \"" + to + "\" is there already.");

    if (! existing->file.moveFileTo (target))
        return juce::Result::fail ("The preset could not be renamed in " + folder.getFullPathName() + ".");

    return juce::Result::ok();
}

juce::Result UserPresets::remove (const juce::String& name) const
{
    const auto existing = find (name);

    if (! existing.has_value())
        return juce::Result::fail ("There is no readable preset named \"" + name + "\".");

    // Deleting for good is tried only after the trash has not taken the file, and an error is
    // reported only when both fail.
    if (! existing->file.moveToTrash() && ! existing->file.deleteFile())
        return juce::Result::fail ("The preset could not be removed from " + folder.getFullPathName() + ".");

    return juce::Result::ok();
}

} // namespace kasmo
