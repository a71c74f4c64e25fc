// SPDX-License-Identifier: MIT
// The README's example pictures must be what the current code draws: the script that makes them
// runs into a temporary folder, and its pictures are compared with the committed ones pixel by
// pixel (the PNG bytes may differ with the compressor), also where Qt has no platform to offer.

#include <gtest/gtest.h>
#include <unistd.h>
#include <QImage>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_process.h"

namespace {

namespace fs = std::filesystem;

QImage load(const fs::path& path) {
    return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
}

// The tool draws its pictures, texts included, without a display and without any of Qt's
// platform plugins: the same pictures come out where none can be reached.
struct Surroundings {
    const char* name;
    std::vector<std::string> environment;
};

const Surroundings kSurroundings[] = {
    {"as the tests run", {}},
    {"with no display and no Qt platform plugin to be found",
     {"-DISPLAY", "-WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb",
      "QT_QPA_PLATFORM_PLUGIN_PATH=/nonexistent", "QT_PLUGIN_PATH=/nonexistent"}},
};

TEST(DocPictures, AreWhatTheCurrentCodeDraws) {
    for (const Surroundings& surroundings : kSurroundings) {
        SCOPED_TRACE(surroundings.name);
        const fs::path dir =
            fs::temp_directory_path() / ("doc-pictures-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const toolprocess::Result run =
            toolprocess::run("/bin/bash", {{MAKE_DOC_PICTURES, TOOLS_BIN_DIR, dir.string()},
                                           surroundings.environment,
                                           false,
                                           std::nullopt});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        for (const char* name : {"panel-example.png", "history-example.png"}) {
            const QImage drawn = load(dir / name);
            const QImage committed = load(fs::path(PEGELWERK_DOCS_DIR) / name);
            ASSERT_FALSE(drawn.isNull()) << name;
            EXPECT_TRUE(drawn == committed)
                << "docs/" << name << " is not what the current code draws; run\n"
                << "  tools/make-doc-pictures.sh " << TOOLS_BIN_DIR
                << " docs\nand commit the result";
        }
        fs::remove_all(dir);
    }
}

}  // namespace
