#include "zavrin/UpdateCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** Keeps the whole test binary away from the user's own settings and from
    the network: every update checker that any test creates (an editor's
    version tag included) sees a temporary home and fetches a local file
    that does not exist, unless a test sets up something else itself. */
class HermeticUserFolders : public testing::Environment
{
public:
    void SetUp() override
    {
        // Unique per process: ctest runs test processes side by side.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kasmo-tests-home-" + juce::Uuid().toString());
        root.createDirectory();

        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

        const auto nowhere = juce::URL (root.getChildFile ("no-manifest.json")).toString (false);
        ::setenv (zavrin::UpdateCheck::environmentVariable, nowhere.toRawUTF8(), 1);
    }

    void TearDown() override
    {
        root.deleteRecursively();
    }

private:
    juce::File root;
};

[[maybe_unused]] testing::Environment* const hermeticUserFolders = testing::AddGlobalTestEnvironment (new HermeticUserFolders);
} // namespace
