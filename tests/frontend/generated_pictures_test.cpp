// SPDX-License-Identifier: MIT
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

// A generator of committed pictures: the program, where its output is kept, and the file that it
// writes last, whose presence says that a run went through.
struct Generator {
    const char* name;
    const char* program;
    const char* committed;
    const char* lastFile;
};

const Generator kGenerators[] = {
    {"assets", PEGELWERK_MAKE_ASSETS, PEGELWERK_ASSETS_DIR, "index.tsv"},
    {"icon", PEGELWERK_MAKE_ICON, PEGELWERK_ICON_DIR, "pegelwerk.svg"},
};

struct GeneratorRun {
    int exitCode = -1;
    bool exitedNormally = false;
    QByteArray standardError;
};

GeneratorRun runGenerator(const Generator& generator, const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromUtf8(generator.program), arguments);
    GeneratorRun run;
    if (!process.waitForFinished(-1)) {
        return run;
    }
    run.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.standardError = process.readAllStandardError();
    return run;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class GeneratedPictures : public ::testing::TestWithParam<Generator> {};

// The committed pictures are what the program embeds and installs; they must be what the generator
// draws today, or a change to one of them was made by hand.
TEST_P(GeneratedPictures, RegeneratedFilesEqualTheCommittedOnes) {
    const Generator& generator = GetParam();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const GeneratorRun run = runGenerator(generator, {out.path()});
    ASSERT_TRUE(run.exitedNormally) << generator.program;
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();

    const QDir generated(out.path());
    const QDir committed(QString::fromUtf8(generator.committed));
    const QStringList files = generated.entryList(QDir::Files, QDir::Name);
    ASSERT_TRUE(files.contains(QString::fromUtf8(generator.lastFile)));
    ASSERT_EQ(files, committed.entryList(QDir::Files, QDir::Name));

    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString fresh = generated.filePath(name);
        const QString kept = committed.filePath(name);
        if (!name.endsWith(QStringLiteral(".png"))) {
            const QByteArray bytes = readAll(fresh);
            EXPECT_FALSE(bytes.isEmpty());
            EXPECT_EQ(bytes, readAll(kept));
            continue;
        }
        // With alpha: the icon has transparent corners.
        const QImage freshImage = QImage(fresh).convertToFormat(QImage::Format_ARGB32);
        const QImage keptImage = QImage(kept).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(freshImage.isNull());
        ASSERT_FALSE(keptImage.isNull());
        EXPECT_EQ(freshImage.size(), keptImage.size());
        EXPECT_TRUE(freshImage == keptImage) << "pixels differ";
    }
}

// Misuse must fail loudly but briefly: a non-zero exit and one line saying why.
TEST_P(GeneratedPictures, RefusesWhatItCannotDoWithOneLineOnStandardError) {
    const Generator& generator = GetParam();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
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
        const GeneratorRun run = runGenerator(generator, c.arguments);
        EXPECT_TRUE(run.exitedNormally) << c.why;
        EXPECT_NE(run.exitCode, 0) << c.why;
        EXPECT_EQ(run.standardError.count('\n'), 1)
            << c.why << ": " << run.standardError.toStdString();
        EXPECT_TRUE(run.standardError.endsWith('\n')) << c.why;
    }
    EXPECT_FALSE(
        QFile::exists(QDir(scratch.path()).filePath(QString::fromUtf8(generator.lastFile))));
}

INSTANTIATE_TEST_SUITE_P(Generators, GeneratedPictures, ::testing::ValuesIn(kGenerators),
                         [](const ::testing::TestParamInfo<Generator>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
