// SPDX-License-Identifier: MIT
#include "sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "scratch_dir.h"

extern char** environ;

namespace soundserver {

namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Applies the `export NAME='value'` lines the script writes.
void applyEnvironmentFile(const std::filesystem::path& file) {
    std::istringstream lines(readAll(file));
    for (std::string line; std::getline(lines, line);) {
        constexpr std::string_view kPrefix = "export ";
        const auto equals = line.find('=');
        if (!line.starts_with(kPrefix) || equals == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(kPrefix.size(), equals - kPrefix.size());
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
            value = value.substr(1, value.size() - 2);
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

}  // namespace

SoundServer::SoundServer(std::filesystem::path dir)
    : script_(PEGELWERK_SOUND_SERVER_SCRIPT), dir_(std::move(dir)) {}

SoundServer::~SoundServer() {
    stopPlaying();
    if (started_) {
        const pid_t pid = spawn({"stop", (dir_ / "server").string()}, dir_ / "script.log");
        if (pid > 0) {
            waitFor(pid);
        }
    }
}

pid_t SoundServer::spawn(const std::vector<std::string>& arguments,
                         const std::filesystem::path& log) {
    std::vector<std::string> all{script_.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : -1;
}

std::string SoundServer::start() {
    const std::filesystem::path log = dir_ / "script.log";
    const pid_t pid = spawn({"start", (dir_ / "server").string()}, log);
    const int status = pid < 0 ? -1 : waitFor(pid);
    if (status != 0) {
        return "testbed/sound-server.sh start failed (status " + std::to_string(status) + "):\n" +
               readAll(log);
    }
    started_ = true;
    applyEnvironmentFile(dir_ / "server" / "env");
    return {};
}

bool SoundServer::play(const testsignals::Stereo& sound) {
    const std::filesystem::path file = dir_ / "tone.raw";
    testsupport::writeRaw(file, sound);
    player_ = spawn({"play", (dir_ / "server").string(), file.string()}, dir_ / "player.log");
    return player_ > 0;
}

std::string SoundServer::playerLog() const {
    return readAll(dir_ / "player.log");
}

void SoundServer::stopPlaying() {
    if (player_ > 0) {
        ::kill(player_, SIGTERM);
        waitFor(player_);
        player_ = -1;
    }
}

}  // namespace soundserver
