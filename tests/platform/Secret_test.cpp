/*
 * Checks Secret. Protect gives a stored form that IsProtected recognises, that does not show the
 * password and that Unprotect turns back. A value without that form comes back as it is, and a
 * damaged protected value gives no result.
 */
#include "platform/Secret.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(Secret, ProtectedFormRoundTripsAndHidesThePassword) {
    const std::string password = "p@ss:" + std::string("\x83\x4A", 2);
    auto stored = Secret::Protect(password);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(Secret::IsProtected(*stored));
    EXPECT_EQ(stored->find("p@ss"), std::string::npos);
    EXPECT_EQ(Secret::Unprotect(*stored), password);
    // Each protection uses a fresh nonce.
    EXPECT_NE(*Secret::Protect(password), *stored);

    struct stat st{};
    ASSERT_EQ(::stat(Secret::KeyFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Secret, ClearValuesFromOldFilesAreTakenAsTheyAre) {
    EXPECT_EQ(Secret::Unprotect("oldpassword"), "oldpassword");
    EXPECT_EQ(Secret::Unprotect(""), "");
    EXPECT_EQ(Secret::Protect(""), "");
}

TEST(Secret, DamagedProtectedValuesAreRefused) {
    auto stored = *Secret::Protect("secret");
    std::string flipped = stored;
    // Changing one character near the end, to 'A', or to 'B' if it already was 'A', must make
    // Unprotect fail.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(Secret::Unprotect(flipped).has_value());
    EXPECT_FALSE(Secret::Unprotect("{KVP1}not base64 !!").has_value());
    EXPECT_FALSE(Secret::Unprotect("{KVP1}").has_value());
}
