// Soak of big inputs: the real program (xqshell, headless) runs a widget whose start page repeats,
// for a few minutes, what large and endless inputs look like to the engine, each step after the
// other, round after round:
//   - endless:  kiv.ajax of a body that never ends (a loopback server in this process);
//   - bomb:     kiv.ajax of a 1 MiB gzip body that inflates to 1 GiB;
//   - sql:      db.selectSql of a recursive query that never ends;
//   - files:    fs.open and fs.read with no length, then fs.getMD5, of a 2 GiB sparse file;
//   - native:   a native window whose page shows an animated GIF of 10,000 frames in an "image"
//               and opens a "$websocket" to a server that floods it with messages, for 3 s;
//   - book:     bookReader.open of a 100 MB book, then close.
// A step not answered within its limit is reported stuck and the round goes on; the page's
// heartbeat (a bridge call every 100 ms) gives the longest the engine took to answer during each
// step. Every few seconds the program's threads (/proc/<pid>/task), descriptors (/proc/<pid>/fd),
// resident memory (VmRSS), its WebKit processes, the disk its sandbox and its cache and temporary
// folders use, and the machine's load (/proc/loadavg) are sampled; the end prints them as a table
// with first, last and max, and what each step did.
//
// The soak reports what it sees; it judges nothing and exits 0 whenever it could run. The program
// gets SIGTERM at the end; one that does not end within 10 s is killed (a finding, printed). One
// whose resident memory passes 2 GiB is killed at once, so that the machine is not taken down
// with it, and one whose page gets no answer for 10 s longer than a step may take is stopped
// (SIGTERM, then SIGKILL): both are findings, and while time is left a fresh program goes on with
// the other steps (the table's "run" column tells the programs apart).
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/bench_soak_big_inputs [SECONDS]
// SECONDS (or XQ_SOAK_SECONDS) is how long the rounds run, 180 by default; XQ_SOAK_STEPS names
// the steps to run ("sql,files,book"), all of them by default.

#include "bench/BenchFolder.h"
#include "bench/ProcessTree.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Numbers.h"
#include "platform/base/Value.h"

#include <gio/gio.h>
#include <glib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double defaultSeconds = 180;
constexpr int64_t residentCapBytes = 2LL * 1024 * 1024 * 1024;
constexpr double termGraceSeconds = 10;
constexpr const char* widgetId = "A6000000000093";
const std::vector<std::string> allSteps = { "endless", "bomb", "sql", "files", "native", "book" };

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Inputs -----------------------------------------------------------------------------------------

// A GIF89a of `frames` frames on a 64 x 64 screen, each a 1 x 1 image of one of two colours at
// its own place, looping for ever.
std::string animatedGif(int frames)
{
    std::string gif = "GIF89a";
    auto word = [&gif](unsigned value) {
        gif += static_cast<char>(value & 0xFF);
        gif += static_cast<char>((value >> 8) & 0xFF);
    };
    word(64);
    word(64);
    gif += static_cast<char>(0x80); // a global table of two colours
    gif += '\0';
    gif += '\0';
    gif += std::string("\xFF\x00\x00\x00\x00\xFF", 6);
    gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int frame = 0; frame < frames; ++frame) {
        gif += std::string("\x21\xF9\x04\x04\x02\x00\x00\x00", 8); // 20 ms, not disposed
        gif += '\x2C';
        word(static_cast<unsigned>(frame % 64));
        word(static_cast<unsigned>((frame / 64) % 64));
        word(1);
        word(1);
        gif += '\0';
        // Minimum code size 2; the codes clear, the pixel's colour, end, in 3 bits each.
        unsigned codes = 4u | (static_cast<unsigned>(frame & 1) << 3) | (5u << 6);
        gif += '\x02';
        gif += '\x02';
        gif += static_cast<char>(codes & 0xFF);
        gif += static_cast<char>(codes >> 8);
        gif += '\0';
    }
    gif += '\x3B';
    return gif;
}

// `inflated` zero bytes, gzip-compressed.
std::string gzipOfZeros(size_t inflated)
{
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9);
    std::vector<char> zeros(1 << 20, 0);
    std::vector<char> out(1 << 16);
    std::string gzip;
    size_t fed = 0;
    for (bool finished = false; !finished;) {
        size_t chunk = std::min(zeros.size(), inflated - fed);
        bool last = fed + chunk == inflated;
        gsize read = 0;
        gsize written = 0;
        GConverterResult result
            = g_converter_convert(G_CONVERTER(compressor), zeros.data(), chunk, out.data(), out.size(),
                last ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS, &read, &written, nullptr);
        gzip.append(out.data(), written);
        fed += read;
        finished = result == G_CONVERTER_FINISHED || result == G_CONVERTER_ERROR;
    }
    g_object_unref(compressor);
    return gzip;
}

bool writeBook(const std::string& path, size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    std::string line = "It was a long book, and every line of it said the same thing again. ";
    std::string block;
    while (block.size() < (1 << 20))
        block += line + (block.size() % 7 == 0 ? "\n" : "");
    for (size_t written = 0; out && written < bytes; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
    return static_cast<bool>(out);
}

// The loopback server -------------------------------------------------------------------------------

// HTTP on a loopback port, a thread per connection, blocking writes (the reader's pace is the
// writer's):
//   /endless  200, a body that never ends (no length; the connection stays open)
//   /bomb     200, Content-Encoding gzip: 1 GiB of zeros in about 1 MiB
//   /flood    a WebSocket that sends text messages as fast as the reader takes them
//   else      404
class BigInputServer {
public:
    BigInputServer()
        : m_bomb(gzipOfZeros(size_t { 1 } << 30))
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || listen(m_listener, 64) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~BigInputServer()
    {
        m_stopping = true;
        if (m_listener >= 0)
            shutdown(m_listener, SHUT_RDWR);
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(m_mutex);
            for (int socket : m_open)
                shutdown(socket, SHUT_RDWR);
            connections.swap(m_connections);
        }
        for (auto& connection : connections)
            connection.join();
        if (m_listener >= 0)
            close(m_listener);
    }

    unsigned port() const { return m_port; }
    size_t bombBytes() const { return m_bomb.size(); }
    std::map<std::string, long> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // Bytes written to the endless bodies and messages sent to the flooded sockets.
    long long endlessBytes() const { return m_endlessBytes; }
    long long floodMessages() const { return m_floodMessages; }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                if (m_stopping)
                    return;
                continue;
            }
            timeval timeout { 1, 0 };
            setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            std::lock_guard lock(m_mutex);
            m_open.push_back(connection);
            m_connections.emplace_back([this, connection] {
                serve(connection);
                std::lock_guard inner(m_mutex);
                std::erase(m_open, connection);
                close(connection);
            });
        }
    }

    // Writes all of it, waiting while the reader is slow; false once the reader has gone.
    bool writeAll(int connection, std::string_view bytes)
    {
        while (!bytes.empty()) {
            ssize_t sent = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && (errno == EAGAIN || errno == EINTR) && !m_stopping)
                continue;
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    void serve(int connection)
    {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !m_stopping) {
            ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (got <= 0)
                return;
            request.append(buffer, static_cast<size_t>(got));
        }
        std::istringstream head(request);
        std::string method, target;
        head >> method >> target;
        std::string path = target.substr(0, target.find('?'));
        {
            std::lock_guard lock(m_mutex);
            ++m_requests[path];
        }
        if (path == "/endless") {
            if (!writeAll(
                    connection, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n"))
                return;
            std::string chunk(64 * 1024, 'e');
            while (!m_stopping && writeAll(connection, chunk))
                m_endlessBytes += static_cast<long long>(chunk.size());
        } else if (path == "/bomb") {
            writeAll(connection,
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\nContent-Length: "
                    + std::to_string(m_bomb.size()) + "\r\nConnection: close\r\n\r\n");
            writeAll(connection, m_bomb);
        } else if (path == "/flood") {
            flood(connection, request);
        } else {
            writeAll(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
    }

    static std::string headerValue(const std::string& request, const std::string& name)
    {
        std::istringstream lines(request);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string key = line.substr(0, colon);
            std::transform(
                key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
            if (key == name)
                return line.substr(line.find_first_not_of(' ', colon + 1));
        }
        return {};
    }

    void flood(int connection, const std::string& request)
    {
        std::string key = headerValue(request, "sec-websocket-key");
        std::string accept = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        GChecksum* sha1 = g_checksum_new(G_CHECKSUM_SHA1);
        g_checksum_update(
            sha1, reinterpret_cast<const guchar*>(accept.data()), static_cast<gssize>(accept.size()));
        guint8 digest[20];
        gsize digestLength = sizeof digest;
        g_checksum_get_digest(sha1, digest, &digestLength);
        g_checksum_free(sha1);
        gchar* encoded = g_base64_encode(digest, digestLength);
        std::string answer
            = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: "
            + std::string(encoded) + "\r\n\r\n";
        g_free(encoded);
        if (!writeAll(connection, answer))
            return;
        // Unmasked text frames of 1 KiB, sixteen to a write.
        std::string payload(1024, 'm');
        std::string frame = std::string("\x81\x7E", 2) + static_cast<char>(payload.size() >> 8)
            + static_cast<char>(payload.size() & 0xFF) + payload;
        std::string burst;
        for (int i = 0; i < 16; ++i)
            burst += frame;
        while (!m_stopping && writeAll(connection, burst))
            m_floodMessages += 16;
    }

    std::string m_bomb;
    int m_listener = -1;
    unsigned m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<int> m_open;
    std::vector<std::thread> m_connections;
    std::map<std::string, long> m_requests;
    std::atomic<long long> m_endlessBytes { 0 };
    std::atomic<long long> m_floodMessages { 0 };
};

// The widget ------------------------------------------------------------------------------------------

constexpr const char* startPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><p>soak</p>
<script>
var config = SOAK_CONFIG;
function report(text) { console.log('soak: ' + text); }
// The heartbeat: a bridge call every 100 ms; the longest wait for its answer during a step.
var beatSent = 0, longestGap = 0;
function noteGap() { longestGap = Math.max(longestGap, Date.now() - beatSent); }
function heartbeat() {
    if (beatSent) { noteGap(); return; }
    beatSent = Date.now();
    kiv.getPrefs({ key: 'beat' }, function () { noteGap(); beatSent = 0; });
}
var db = null, fs = null, reader = null, mediaDone = null;
var recursive = 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c';
function text(value) {
    var s = JSON.stringify(value);
    return s === undefined ? String(value) : s.substring(0, 120);
}
function answer(done) {
    return function (ret, err) {
        if (err) done('error ' + text(err));
        else done('answer ' + (typeof ret === 'object' && ret ? Object.keys(ret).join('+') : typeof ret));
    };
}
var steps = {
    endless: function (done) {
        kiv.ajax({ url: config.base + '/endless', method: 'get', timeout: 10, dataType: 'text' }, answer(done));
    },
    bomb: function (done) {
        kiv.ajax({ url: config.base + '/bomb', method: 'get', timeout: 30, dataType: 'text' }, answer(done));
    },
    sql: function (done) {
        db.selectSql({ name: 'soak', sql: recursive }, answer(done));
    },
    files: function (done) {
        fs.open({ path: 'box://soak/sparse.bin' }, function (ret, err) {
            if (!ret || ret.fd === undefined) { done('open failed ' + text(err)); return; }
            var fd = ret.fd;
            fs.read({ fd: fd, offset: 0 }, function (read, readErr) {
                fs.close({ fd: fd }, function () {
                    fs.getMD5({ path: 'box://soak/sparse.bin' }, function (md5, md5Err) {
                        done('read ' + (readErr ? 'error ' + text(readErr) : 'answer') + ', md5 '
                            + (md5Err ? 'error ' + text(md5Err) : text(md5)));
                    });
                });
            });
        });
    },
    native: function (done) {
        mediaDone = function (value) {
            kiv.closeWin({ name: 'media', animation: { type: 'none' } });
            done('shown ' + text(value));
        };
        kiv.openWin({ name: 'media', url: 'media.qnt', animation: { type: 'none' } });
    },
    book: function (done) {
        var shown = false;
        reader.open({ filePath: 'box://soak/book.txt', x: 0, y: 0, w: 320, h: 480 }, function (ret) {
            if (shown) return;
            shown = true;
            reader.close(function () { done('shown ' + text(ret)); });
        });
    }
};
var round = 0, at = 0;
function next() {
    if (at >= config.steps.length) { at = 0; ++round; }
    var name = config.steps[at++], finished = false, started = Date.now();
    longestGap = 0;
    report(name + ' round ' + round + ' start');
    var watchdog = setTimeout(function () {
        finished = true;
        report(name + ' round ' + round + ' STUCK after ' + (Date.now() - started) + ' ms gap ' + longestGap);
        if (name === 'book') reader.close(function () { });
        if (name === 'native') kiv.closeWin({ name: 'media', animation: { type: 'none' } });
        setTimeout(next, 0);
    }, config.stepLimit);
    try {
        steps[name](function (detail) {
            if (finished) { report(name + ' round ' + round + ' LATE ' + detail); return; }
            finished = true;
            clearTimeout(watchdog);
            report(name + ' round ' + round + ' ok ' + (Date.now() - started) + ' ms gap ' + longestGap + ' ' + detail);
            setTimeout(next, 0);
        });
    } catch (e) {
        finished = true;
        clearTimeout(watchdog);
        report(name + ' round ' + round + ' THREW ' + e);
        setTimeout(next, 0);
    }
}
window.kivready = function () {
    db = kiv.require('db');
    fs = kiv.require('fs');
    reader = kiv.require('bookReader');
    kiv.addEventListener({ name: 'mediadone' }, function (ret) {
        var then = mediaDone;
        mediaDone = null;
        if (then) then(ret.value);
    });
    setInterval(heartbeat, 100);
    db.openDatabase({ name: 'soak' }, function () { report('ready'); next(); });
};
</script></body></html>
)";

// The native window: an animated GIF of 10,000 frames in an "image", a "$websocket" flooded by the
// server, for 3 s; then it says what it saw.
constexpr const char* mediaPage = R"(
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
    body.appendChild(document.createElement('image', { src: 'frames.gif', style: 'width: 64px; height: 64px' }));
    document.contentLoaded();
    var messages = 0, opened = false, closed = false;
    var ws = document.createElement('$websocket', { url: SOAK_FLOOD });
    ws.addEventListener('$open', function () { opened = true; });
    ws.addEventListener('$message', function () { ++messages; });
    ws.addEventListener('$close', function () { closed = true; });
    var report = document.createElement('$timer', { delay: 3000 });
    report.addEventListener('run', function () {
        ws.call('close', { code: 1000 });
        kiv.sendEvent({ name: 'mediadone', extra: { opened: opened, messages: messages, closed: closed } });
    });
    report.call('start');
});
)";

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The process figures ---------------------------------------------------------------------------------

long statusField(const std::string& pid, const std::string& field)
{
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    }
    return 0;
}

long entriesIn(const std::string& folder)
{
    std::error_code error;
    long count = 0;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        ++count;
    return count;
}

// Bytes the files under the folder take on disk (sparse parts not counted; links not followed).
long long diskBytes(const std::string& folder)
{
    long long bytes = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        struct stat info { };
        if (lstat(entry->path().c_str(), &info) == 0)
            bytes += static_cast<long long>(info.st_blocks) * 512;
    }
    return bytes;
}

struct Sample {
    int program = 0;
    std::string step; // the step running
    double seconds = 0;
    long threads = 0;
    long descriptors = 0;
    double residentMiB = 0;
    long webProcesses = 0;
    double webResidentMiB = 0;
    double sandboxMiB = 0;
    double outsideMiB = 0;
    std::string load;
};

std::string machineLoad()
{
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five, fifteen;
    loadavg >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The step reports -------------------------------------------------------------------------------------

struct StepTally {
    long ok = 0, stuck = 0, late = 0, threw = 0, killed = 0, held = 0;
    long longestGapMs = 0;
    long longestStepMs = 0;
    std::string lastDetail;
};

// "soak: <step> round <n> ok <ms> ms gap <ms> <detail>" and the like.
void tallyReport(std::map<std::string, StepTally>& tallies, const std::string& line)
{
    std::istringstream words(line);
    std::string step, roundWord, round, kind;
    words >> step >> roundWord >> round >> kind;
    if (roundWord != "round" || step.empty())
        return;
    StepTally& tally = tallies[step];
    std::string rest;
    std::getline(words, rest);
    auto number = [](const std::string& text, const std::string& before) -> long {
        auto at = text.find(before);
        if (at == std::string::npos)
            return 0;
        return static_cast<long>(
            base::leadingNumber(std::string_view(text).substr(at + before.size())).value_or(0));
    };
    if (kind == "start")
        return;
    if (kind == "ok") {
        ++tally.ok;
        tally.longestStepMs = std::max(tally.longestStepMs, number(" " + rest, " "));
    } else if (kind == "STUCK") {
        ++tally.stuck;
        tally.longestStepMs = std::max(tally.longestStepMs, number(rest, "after "));
    } else if (kind == "LATE")
        ++tally.late;
    else if (kind == "THREW")
        ++tally.threw;
    tally.longestGapMs = std::max(tally.longestGapMs, number(rest, "gap "));
    tally.lastDetail = kind + rest;
    if (tally.lastDetail.size() > 110)
        tally.lastDetail = tally.lastDetail.substr(0, 110) + "...";
}

// The run -----------------------------------------------------------------------------------------------

struct Child {
    GPid pid = 0;
    int out = -1;
    int err = -1;
};

// In `folder`, where it writes what it leaves in its working folder (its screenshot).
std::optional<Child> spawnShell(const std::vector<std::string>& arguments, const std::string& folder,
    const std::string& tmp, const std::string& cache)
{
    std::vector<std::string> command { XQSHELL_PATH };
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    gchar** environment = g_get_environ();
    environment = g_environ_setenv(environment, "TMPDIR", tmp.c_str(), TRUE);
    environment = g_environ_setenv(environment, "XDG_CACHE_HOME", cache.c_str(), TRUE);
    Child child;
    GError* error = nullptr;
    bool spawned = g_spawn_async_with_pipes(
        folder.c_str(), argv.data(), environment, G_SPAWN_DO_NOT_REAP_CHILD, [](gpointer) { setpgid(0, 0); },
        nullptr, &child.pid, nullptr, &child.out, &child.err, &error);
    g_strfreev(environment);
    if (!spawned) {
        std::fprintf(stderr, "soak: cannot start %s: %s\n", XQSHELL_PATH, error ? error->message : "?");
        g_clear_error(&error);
        return std::nullopt;
    }
    return child;
}

void printSamples(const std::vector<Sample>& samples)
{
    std::printf("\n  %3s %7s %-8s %8s %6s %9s %4s %8s %8s %8s  %s\n", "run", "s", "step", "threads", "fds",
        "RSS MiB", "web", "web MiB", "sandbox", "outside", "load (1 5 15 min)");
    for (const auto& at : samples)
        std::printf("  %3d %7.1f %-8s %8ld %6ld %9.1f %4ld %8.1f %8.1f %8.1f  %s\n", at.program, at.seconds,
            at.step.c_str(), at.threads, at.descriptors, at.residentMiB, at.webProcesses, at.webResidentMiB,
            at.sandboxMiB, at.outsideMiB, at.load.c_str());
    if (samples.empty())
        return;
    struct Column {
        const char* name;
        double (*value)(const Sample&);
    };
    const Column columns[] = {
        { "threads", [](const Sample& at) { return double(at.threads); } },
        { "descriptors", [](const Sample& at) { return double(at.descriptors); } },
        { "resident MiB", [](const Sample& at) { return at.residentMiB; } },
        { "web processes", [](const Sample& at) { return double(at.webProcesses); } },
        { "web resident MiB", [](const Sample& at) { return at.webResidentMiB; } },
        { "sandbox disk MiB", [](const Sample& at) { return at.sandboxMiB; } },
        { "outside disk MiB", [](const Sample& at) { return at.outsideMiB; } },
    };
    std::printf("\n  %-18s %10s %10s %10s %10s\n", "", "first", "last", "max", "last/first");
    for (const auto& column : columns) {
        double first = column.value(samples.front());
        double last = column.value(samples.back());
        double most = first;
        for (const auto& at : samples)
            most = std::max(most, column.value(at));
        std::printf("  %-18s %10.1f %10.1f %10.1f %10s\n", column.name, first, last, most,
            first > 0 ? (std::to_string(last / first).substr(0, 5)).c_str() : "-");
    }
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = defaultSeconds;
    const char* asked = argc > 1 ? argv[1] : std::getenv("XQ_SOAK_SECONDS");
    if (asked) {
        // A soak lasts minutes to hours: read as a count of seconds (a page's durations stop at a minute).
        auto number = base::boundedNumber(std::string_view(asked), base::NumberKind::Count);
        if (!number || *number <= 0) {
            std::fprintf(stderr, "usage: bench_soak_big_inputs [SECONDS] (not \"%s\")\n", asked);
            return 1;
        }
        seconds = *number;
    }
    std::vector<std::string> steps = allSteps;
    if (const char* chosen = std::getenv("XQ_SOAK_STEPS")) {
        steps.clear();
        std::istringstream names(chosen);
        for (std::string name; std::getline(names, name, ',');) {
            if (std::find(allSteps.begin(), allSteps.end(), name) != allSteps.end())
                steps.push_back(name);
        }
    }
    const std::vector<std::string> chosenSteps = steps;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "soak: needs a display (xvfb-run -a -s \"-screen 0 1280x1024x24\")\n");
        return 1;
    }
    std::string root = bench::temporaryFolder("soak-big-inputs");
    if (root.empty()) {
        std::fprintf(stderr, "soak: cannot make a folder\n");
        return 1;
    }
    std::string widget = root + "/widget";
    std::string sandbox = root + "/sandbox";
    std::string tmp = root + "/tmp";
    std::string cache = root + "/cache";
    std::string files = sandbox + "/Documents/xqfs/box/soak"; // box://soak/
    for (const auto& folder : { widget, tmp, cache, files })
        std::filesystem::create_directories(folder);

    auto made = Clock::now();
    BigInputServer server;
    if (!server.port()) {
        std::fprintf(stderr, "soak: the loopback server cannot listen\n");
        return 1;
    }
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    base::Value stepList = base::Value::array();
    for (const auto& step : steps)
        stepList.push_back(step);
    base::Value config { { "base", base }, { "steps", stepList },
        { "stepLimit", std::min(20000.0, seconds * 1000 / 3) } };
    bool written
        = base::FileUtils::writeAtomically(widget + "/config.xml",
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"") + widgetId
                  + "\" version=\"1.0\">\n<name>Soak</name>\n<content src=\"index.html\"/>\n"
                    "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n</widget>\n")
        && base::FileUtils::writeAtomically(
            widget + "/index.html", replaced(startPage, "SOAK_CONFIG", config.dump()))
        && base::FileUtils::writeAtomically(widget + "/media.qnt",
            replaced(mediaPage, "SOAK_FLOOD",
                base::Value("ws://127.0.0.1:" + std::to_string(server.port()) + "/flood").dump()))
        && base::FileUtils::writeAtomically(widget + "/frames.gif", animatedGif(10000));
    // A 2 GiB sparse file and a 100 MB book.
    int sparse = open((files + "/sparse.bin").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    written = written && sparse >= 0 && ftruncate(sparse, 2LL * 1024 * 1024 * 1024) == 0;
    if (sparse >= 0)
        close(sparse);
    written = written && writeBook(files + "/book.txt", 100 * 1000 * 1000);
    if (!written) {
        std::fprintf(stderr, "soak: cannot write the widget and its files under %s\n", root.c_str());
        return 1;
    }
    std::printf("soak: inputs made in %.1f s (gzip body %zu bytes for 1 GiB); rounds of %s for %.0f s, "
                "a step at most %.0f s\n",
        secondsSince(made), server.bombBytes(), replaced(stepList.dump(), "\"", "").c_str(), seconds,
        config["stepLimit"].get<double>() / 1000);
    std::fflush(stdout);

    // Programs one after the other: one killed for its memory is followed by a fresh one without
    // the step that was running, while time is left.
    auto start = Clock::now();
    const double stallSeconds = config["stepLimit"].get<double>() / 1000 + 10;
    double sampleEvery = std::clamp(seconds / 12, 1.0, 10.0);
    std::vector<Sample> samples;
    std::map<std::string, StepTally> tallies;
    std::vector<std::string> findings;
    std::vector<std::string> stderrTail;
    for (int program = 1; secondsSince(start) < seconds && !steps.empty(); ++program) {
        base::Value programSteps = base::Value::array();
        for (const auto& step : steps)
            programSteps.push_back(step);
        config["steps"] = programSteps;
        if (!base::FileUtils::writeAtomically(
                widget + "/index.html", replaced(startPage, "SOAK_CONFIG", config.dump()))) {
            std::fprintf(stderr, "soak: cannot write the start page\n");
            return 1;
        }
        auto child = spawnShell({ "--headless", "--sandbox", sandbox, "--exit-after",
                                    std::to_string(int(seconds + 120)), "--log", widget },
            root, tmp, cache);
        if (!child)
            return 1;
        std::string pid = std::to_string(child->pid);
        auto programStart = Clock::now();
        std::string outLine, errLine, currentStep;
        bool ready = false;
        bool ended = false;
        int status = 0;
        double nextSample = -1;
        auto lastReport = Clock::now();
        auto sampleNow = [&] {
            Sample at;
            at.program = program;
            at.seconds = secondsSince(start);
            at.threads = entriesIn("/proc/" + pid + "/task");
            at.descriptors = entriesIn("/proc/" + pid + "/fd");
            at.residentMiB = statusField(pid, "VmRSS") / 1024.0;
            for (long web : bench::descendantProcesses(child->pid)) {
                ++at.webProcesses;
                at.webResidentMiB += bench::residentKiB(std::to_string(web)) / 1024.0;
            }
            at.sandboxMiB = diskBytes(sandbox) / 1048576.0;
            at.outsideMiB = (diskBytes(tmp) + diskBytes(cache)) / 1048576.0;
            at.load = machineLoad();
            at.step = currentStep;
            samples.push_back(at);
        };
        auto pump = [&](int& fd, std::string& line, bool isOut) {
            if (fd < 0)
                return;
            char buffer[65536];
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                    close(fd);
                    fd = -1;
                }
                return;
            }
            line.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = line.find('\n')) != std::string::npos; line.erase(0, end + 1)) {
                std::string_view text(line.data(), end);
                if (isOut && text.starts_with("soak: ")) {
                    lastReport = Clock::now();
                    std::string report(text.substr(6));
                    if (report == "ready")
                        ready = true;
                    else if (report.ends_with(" start"))
                        currentStep = report.substr(0, report.find(' '));
                    tallyReport(tallies, report);
                } else if (!isOut && !text.empty()) {
                    stderrTail.emplace_back(text.substr(0, 200));
                    if (stderrTail.size() > 8)
                        stderrTail.erase(stderrTail.begin());
                }
            }
            // A line of megabytes is not kept whole.
            if (line.size() > (1 << 20))
                line.erase(0, line.size() - 4096);
        };
        auto drain = [&](int milliseconds) {
            pollfd streams[2] = { { child->out, POLLIN, 0 }, { child->err, POLLIN, 0 } };
            poll(streams, 2, milliseconds);
            if (streams[0].revents)
                pump(child->out, outLine, true);
            if (streams[1].revents)
                pump(child->err, errLine, false);
        };
        std::string finding;
        bool stalled = false;
        while (!ended && secondsSince(start) < seconds) {
            drain(200);
            if (waitpid(child->pid, &status, WNOHANG) == child->pid) {
                ended = true;
                finding = "ended by itself after " + std::to_string(int(secondsSince(programStart))) + " s ("
                    + (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                         : "signal " + std::to_string(WTERMSIG(status)))
                    + ") during " + (currentStep.empty() ? "its start" : currentStep);
                break;
            }
            if (static_cast<int64_t>(statusField(pid, "VmRSS")) * 1024 > residentCapBytes) {
                sampleNow();
                kill(-child->pid, SIGKILL);
                waitpid(child->pid, &status, 0);
                ended = true;
                finding = "resident memory passed " + std::to_string(residentCapBytes >> 20) + " MiB after "
                    + std::to_string(int(secondsSince(programStart))) + " s, during "
                    + (currentStep.empty() ? "its start" : currentStep) + ": killed";
                if (!currentStep.empty()) {
                    ++tallies[currentStep].killed;
                    std::erase(steps, currentStep);
                }
                break;
            }
            // The first sample once the start page is up (or after 10 s without it).
            if (nextSample < 0 && (ready || secondsSince(programStart) > 10))
                nextSample = secondsSince(start);
            if (nextSample >= 0 && secondsSince(start) >= nextSample) {
                sampleNow();
                nextSample += sampleEvery;
            }
            // No report from the page for longer than a step may take: the engine no longer
            // answers it (its main thread is held). The program is stopped and the next one runs
            // without that step.
            if (ready && secondsSince(lastReport) > stallSeconds) {
                stalled = true;
                break;
            }
        }
        if (!ended) {
            sampleNow();
            std::string during = currentStep.empty() ? "its start" : currentStep;
            if (stalled) {
                finding = "the page got no answer for " + std::to_string(int(stallSeconds)) + " s during "
                    + during + "; ";
                if (!currentStep.empty()) {
                    ++tallies[currentStep].held;
                    std::erase(steps, currentStep);
                }
            }
            kill(child->pid, SIGTERM);
            auto termSent = Clock::now();
            while (!ended && secondsSince(termSent) < termGraceSeconds) {
                drain(100);
                ended = waitpid(child->pid, &status, WNOHANG) == child->pid;
            }
            if (ended)
                finding
                    += "ended on SIGTERM in " + std::to_string(secondsSince(termSent)).substr(0, 4) + " s";
            else {
                finding += "did not end within " + std::to_string(int(termGraceSeconds))
                    + " s of SIGTERM, during " + during + ": killed (hung)";
                kill(-child->pid, SIGKILL);
                waitpid(child->pid, &status, 0);
            }
        }
        // WebKit's processes of the program's group, should any be left.
        kill(-child->pid, SIGKILL);
        for (int fd : { child->out, child->err })
            if (fd >= 0)
                close(fd);
        g_spawn_close_pid(child->pid);
        findings.push_back("program " + std::to_string(program) + " (pid " + pid
            + "): " + (ready ? "" : "its start page never reported ready; ") + finding);
        // A program that ended by itself is not started again.
        if (finding.starts_with("ended by itself"))
            break;
    }

    std::printf("\nsoak: after %.0f s\n", secondsSince(start));
    for (const auto& finding : findings)
        std::printf("  %s\n", finding.c_str());
    printSamples(samples);

    std::printf("\n  %-8s %5s %6s %5s %6s %7s %5s %11s %13s  %s\n", "step", "ok", "stuck", "late", "threw",
        "killed", "held", "longest ms", "heartbeat ms", "last");
    for (const auto& step : chosenSteps) {
        const StepTally& tally = tallies[step];
        std::printf("  %-8s %5ld %6ld %5ld %6ld %7ld %5ld %11ld %13ld  %s\n", step.c_str(), tally.ok,
            tally.stuck, tally.late, tally.threw, tally.killed, tally.held, tally.longestStepMs,
            tally.longestGapMs, tally.lastDetail.c_str());
    }
    std::printf("\n  loopback server: requests");
    for (const auto& [path, count] : server.requests())
        std::printf(" %s %ld", path.c_str(), count);
    std::printf("; endless bodies %.1f MiB written; %lld flood messages sent\n",
        server.endlessBytes() / 1048576.0, server.floodMessages());
    if (!stderrTail.empty()) {
        std::printf("  the program's last lines on standard error:\n");
        for (const auto& line : stderrTail)
            std::printf("    %s\n", line.c_str());
    }
    std::fflush(stdout);
    return 0;
}
