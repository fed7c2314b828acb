/*
 * Checks that QVIsPackageName looks only at the last component and needs a known package extension
 * after its last dot, in any letter case.
 */
#include "platform/QVPackage.h"

#include <gtest/gtest.h>

TEST(QVPackage, RecognisesPackageExtensionsInAnyCase)
{
    for (const char *name : {"Safari.app", "Build.XCARCHIVE", "Kit.framework", "x.appex", "b.bundle", "p.plugin",
                             "d.kext", "s.xpc", "pane.prefPane", "q.qlgenerator", "m.mdimporter", "P.xcodeproj",
                             "W.xcworkspace", "g.playground", "doc.docset", "Note.rtfd", "Photos Library.photoslibrary",
                             "/Volumes/Mac/Applications/Mail.app"})
        EXPECT_TRUE(QVIsPackageName(name)) << name;
    // A bare extension, a dot-only name, a trailing dot, an extension with more after it, or one
    // deeper in the path all fail.
    for (const char *name : {"app", ".app", "notes.txt", "Safari.app.zip", "a.", "/x.app/inner", "apps.ap",
                             "archive.xcarchives"})
        EXPECT_FALSE(QVIsPackageName(name)) << name;
}
