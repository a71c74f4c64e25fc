/*
 * Checks the asset generator against the committed asset folder: it runs the program into a fresh
 * temporary folder and requires the same file names, byte-equal non-picture files and pixel-equal
 * PNGs. A second test feeds it four kinds of bad output arguments and requires a normal non-zero
 * exit with exactly one line on standard error. Both tests start the generator only through
 * runGenerator, which waits for it to finish and collects its exit status and standard error.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Both paths come from macros that must be defined for this file to compile: the generator program
// and the committed assets folder it is compared against.
const QString kGenerator = QStringLiteral(PEGELWERK_MAKE_ASSETS);
const QString kCommittedAssets = QStringLiteral(PEGELWERK_ASSETS_DIR);

struct GeneratorRun {
    int exitCode = -1;
    bool exitedNormally = false;
    QByteArray standardError;
};

// waitForFinished(-1) waits with no timeout; if the program cannot be started or the wait fails,
// the default run (exitCode -1, exitedNormally false) is returned, so the callers' assertions fail
// instead of reading a half-filled result.
GeneratorRun runGenerator(const QStringList& arguments) {
    QProcess process;
    process.start(kGenerator, arguments);
    GeneratorRun run;
    if (!process.waitForFinished(-1)) {
        return run;
    }
    run.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.standardError = process.readAllStandardError();
    return run;
}

// An unopenable file reads as empty, which the byte comparison below rejects for the fresh copy
// through its isEmpty check.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The committed pictures are what the program embeds; they must be what the generator draws from
// its tables today, or a change to one of them was made by hand.
TEST(MakeAssets, RegeneratedAssetsEqualTheCommittedOnes) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const GeneratorRun run = runGenerator({out.path()});
    ASSERT_TRUE(run.exitedNormally) << kGenerator.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();

    const QDir generated(out.path());
    const QDir committed(kCommittedAssets);
    // Only plain files, sorted by name, so comparing the two lists checks the set of names
    // regardless of directory order; one extra or missing file on either side fails here.
    const QStringList files = generated.entryList(QDir::Files, QDir::Name);
    ASSERT_TRUE(files.contains(QStringLiteral("index.tsv")));
    ASSERT_EQ(files, committed.entryList(QDir::Files, QDir::Name));

    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString fresh = generated.filePath(name);
        const QString kept = committed.filePath(name);
        // Non-picture files such as index.tsv must match byte for byte.
        if (!name.endsWith(QStringLiteral(".png"))) {
            const QByteArray bytes = readAll(fresh);
            EXPECT_FALSE(bytes.isEmpty());
            EXPECT_EQ(bytes, readAll(kept));
            continue;
        }
        // PNGs are compared as decoded RGB32 pixels, so differences only in compression or
        // metadata pass; RGB32 makes every pixel opaque, so alpha is not compared.
        const QImage freshImage = QImage(fresh).convertToFormat(QImage::Format_RGB32);
        const QImage keptImage = QImage(kept).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(freshImage.isNull());
        ASSERT_FALSE(keptImage.isNull());
        EXPECT_EQ(freshImage.size(), keptImage.size());
        EXPECT_TRUE(freshImage == keptImage) << "pixels differ";
    }
}

// Misuse must fail loudly but briefly: a non-zero exit and one line saying why.
TEST(MakeAssets, RefusesWhatItCannotDoWithOneLineOnStandardError) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // A plain file used both as an output path that is not a folder and as a parent that no folder
    // can be made under.
    const QString blocker = QDir(scratch.path()).filePath(QStringLiteral("a-file"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* why;
        QStringList arguments;
    };
    // Folders below a plain file can be neither created nor written, even by root.
    const Case cases[] = {
        {"no output folder", {}},
        {"two output folders", {scratch.path(), scratch.path()}},
        {"output folder is a file", {blocker}},
        {"output folder below a file", {QDir(blocker).filePath(QStringLiteral("assets"))}},
    };
    for (const Case& c : cases) {
        const GeneratorRun run = runGenerator(c.arguments);
        EXPECT_TRUE(run.exitedNormally) << c.why;
        EXPECT_NE(run.exitCode, 0) << c.why;
        // Exactly one newline, and at the end, means one complete line: an empty error output or a
        // multi-line one both fail.
        EXPECT_EQ(run.standardError.count('\n'), 1)
            << c.why << ": " << run.standardError.toStdString();
        EXPECT_TRUE(run.standardError.endsWith('\n')) << c.why;
    }
    // The "two output folders" case passes the scratch folder itself, so a generator that wrote
    // anyway in spite of refusing would leave index.tsv there.
    EXPECT_FALSE(QFile::exists(QDir(scratch.path()).filePath(QStringLiteral("index.tsv"))));
}

}  // namespace
