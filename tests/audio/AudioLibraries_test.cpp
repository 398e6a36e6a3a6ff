// The audio engine's libraries, opened at run time instead of linked.
#include "audio/AudioLibraries.h"

#include <FAudio.h>
#include <SDL.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

namespace {

TEST(AudioLibrariesTest, EveryFunctionIsFoundAndTheFormatIdentifiersAreTheLibrarysOwn) {
    ASSERT_TRUE(PreloadAudioLibraries()) << AudioLibrariesError().toStdString();
    EXPECT_TRUE(AudioLibrariesError().isEmpty());

    // The program's copies of the two subtypes match the library's bytes.
    void* faudio = dlopen(ZEL_FAUDIO_LIBRARY, RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(faudio, nullptr) << "the preload left the library unopened";
    for (const auto& [name, ours] : {std::pair{"DATAFORMAT_SUBTYPE_PCM", &DATAFORMAT_SUBTYPE_PCM},
                                     std::pair{"DATAFORMAT_SUBTYPE_IEEE_FLOAT", &DATAFORMAT_SUBTYPE_IEEE_FLOAT}}) {
        const void* theirs = dlsym(faudio, name);
        ASSERT_NE(theirs, nullptr) << name;
        EXPECT_EQ(std::memcmp(theirs, ours, sizeof(FAudioGUID)), 0) << name;
    }
    dlclose(faudio);
}

TEST(AudioLibrariesTest, CallsReachTheLibraries) {
    // A forwarded call answers as the library does: the version is SDL's own
    // and an engine made through FAudio is released through it.
    SDL_version version{};
    SDL_GetVersion(&version);
    EXPECT_EQ(version.major, 2);

    FAudio* engine = nullptr;
    ASSERT_EQ(FAudioCreate(&engine, 0, FAUDIO_DEFAULT_PROCESSOR), 0u);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(FAudio_Release(engine), 0u);
}

}  // namespace
