// The player fuzzer. Each input is one or more animation files and a script of user actions,
// played through the main dialog on the fake window system:
//
//   file0 [MARK file1 [MARK file2]] MARK actions        (MARK = the 4 bytes FE FD FC FB)
//
// An input without MARK is a file alone (a plain .txt seed), played by a fixed script. The files
// are written to a temporary folder of this process, next to fixed neighbours (a good animation,
// a bad header, a missing file, a folder, a FIFO, /dev/zero, a dangling symlink, a symlink loop).
//
// A reference model of the player runs beside it: its own reading of the text-mode rules, the
// header scan and the frames, and the state each action must leave. After every action (and
// after every tick delivered while a box is up) the dialog's state, the fake's timer and the
// display text are compared with the model; any difference aborts. An injected read error
// (through the file layer's test seam) makes the outcome of later reads unknown: the model then
// checks the error's own rules, takes the dialog's state over, and is exact again from the next
// file that opens.
#include "CAnimDlg.h"
#include "CStdioFile.h"
#include "Dispatch.h"
#include "FakeWindowSystem.h"
#include "resource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kMark{"\xFE\xFD\xFC\xFB", 4};
constexpr std::string_view kSeparator = "--------";
constexpr std::size_t kMaxActions = 1024;
constexpr int kMaxTicks = 4096;  // per input, so that a long script of tick runs stays fast
constexpr std::size_t kMaxFuzzFiles = 3;

[[noreturn]] void Fail(const char* what, const char* where) {
    std::fprintf(stderr, "zentrope fuzz: invariant broken: %s (%s)\n", what, where);
    std::abort();
}

#define FUZZ_CHECK(cond, where)          \
    do {                                 \
        if (!(cond)) Fail(#cond, where); \
    } while (0)

// --- the read seam: fail one chosen read() call ----------------------------------------------

int g_nFailCountdown = 0;  // > 0: that many read() calls from now, the last one fails
int g_nReadErrors = 0;     // read errors delivered so far

ssize_t FuzzRead(int fd, void* buf, std::size_t count) {
    if (g_nFailCountdown > 0 && --g_nFailCountdown == 0) {
        ++g_nReadErrors;
        errno = EIO;
        return -1;
    }
    return ::read(fd, buf, count);
}

// --- the reference model of the text file ------------------------------------------------------

// The lines of a file under the text-mode rules, read independently of CStdioFile.
std::vector<std::string> TextLines(std::string_view bytes) {
    if (const auto cut = bytes.find('\x1A'); cut != std::string_view::npos) {
        bytes = bytes.substr(0, cut);
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto lf = bytes.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));
            break;
        }
        std::string line(bytes.substr(start, lf - start));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = lf + 1;
    }
    return lines;
}

struct FileModel {
    std::string path;
    bool bOpens = false;  // a regular file we can lock
    std::vector<std::string> lines;

    bool HeaderHasMark() const { return !lines.empty() && lines[0].find(kSeparator) != std::string::npos; }
    // The frame period minus one, or -1 (the scan of a header that has the mark).
    int FrameLines() const {
        for (std::size_t i = 0; i < 100 && i + 1 < lines.size(); ++i) {
            if (lines[i + 1].find(lines[0]) != std::string::npos) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

// --- the reference model of the player ---------------------------------------------------------

struct Model {
    std::string path;
    bool bFileOpen = false;
    int nFrameLines = -1;
    bool bPlaying = false;
    bool bTimer = false;
    unsigned nDelay = 30;
    std::string display;
    const FileModel* pFile = nullptr;  // the file open, or last opened
    std::size_t nPos = 0;              // lines consumed
    bool bPosKnown = true;
    int nBadHeaderBoxes = 0;

    // ReadFrameLines: fills frame, consumes what it reads; true when the frame was complete.
    bool ReadFrame(std::vector<std::string>& frame) {
        frame.clear();
        if (nFrameLines < 0 || !bFileOpen) {
            return false;
        }
        for (int i = 0; i <= nFrameLines; ++i) {
            if (nPos >= pFile->lines.size()) {
                return false;
            }
            frame.push_back(pFile->lines[nPos++]);
        }
        return true;
    }
    void CloseAnimation() {
        if (bFileOpen) {
            path.clear();
            bFileOpen = false;
        }
    }
    void Stop() {
        bPlaying = false;
        bTimer = false;
        CloseAnimation();
        display.clear();
    }
    void Step() {
        if (path.empty()) {
            return;
        }
        std::vector<std::string> frame;
        if (ReadFrame(frame)) {
            display.clear();
            for (const auto& line : frame) {
                display += line;
                display += "\r\n";
            }
        }
    }
    void Tick() {
        if (path.empty()) {
            Stop();
            return;
        }
        std::vector<std::string> frame;
        if (ReadFrame(frame)) {
            display = "\r\n\r\n";
            for (std::size_t i = 1; i < frame.size(); ++i) {
                display += frame[i];
                display += "\r\n";
            }
        } else {
            Stop();
        }
    }
    // OpenAnimation up to the point where the warning box would show; true when it shows.
    bool BeginOpen(const FileModel& file) {
        bFileOpen = false;
        path = file.path;
        if (!file.bOpens) {
            return false;  // failed open: path kept, frame length untouched
        }
        bFileOpen = true;
        pFile = &file;
        nPos = 0;
        bPosKnown = true;
        nFrameLines = -1;
        if (!file.HeaderHasMark()) {
            ++nBadHeaderBoxes;
            return true;
        }
        nFrameLines = file.FrameLines();
        if (nFrameLines == -1) {
            CloseAnimation();
        }
        return false;
    }
    // The rest of OpenAnimation after the warning box was dismissed.
    void EndBadHeader() {
        nPos = 0;
        CloseAnimation();
    }
};

// --- the harness -------------------------------------------------------------------------------

class CFuzzDlg : public CAnimDlg {
public:
    using CAnimDlg::CAnimDlg;
};

struct Files {
    std::string dir;
    std::vector<FileModel> fixed;  // written once per process
};

// Kept for the whole process (never destroyed, so the exit handler can still clean up).
Files& TheFiles() {
    static Files* const files = [] {
        auto* pf = new Files;
        Files& f = *pf;
        char templ[] = "/tmp/zentrope-fuzz-XXXXXX";
        if (!::mkdtemp(templ)) {
            std::perror("mkdtemp");
            std::abort();
        }
        f.dir = templ;
        auto write = [&](const std::string& name, const std::string& bytes) {
            FileModel m;
            m.path = f.dir + "/" + name;
            std::ofstream(m.path, std::ios::binary) << bytes;
            m.bOpens = true;
            m.lines = TextLines(bytes);
            f.fixed.push_back(m);
        };
        write("good.txt", "-------- t\nA1\nA2\n-------- t\nB1\nB2\n-------- t\nC1\nC2\n");
        write("bad.txt", "no header here\n--------\n");
        auto failing = [&](const std::string& path) {
            FileModel m;
            m.path = path;
            f.fixed.push_back(m);
        };
        failing(f.dir + "/missing.txt");
        ::mkdir((f.dir + "/folder.txt").c_str(), 0700);
        failing(f.dir + "/folder.txt");
        ::mkfifo((f.dir + "/fifo.txt").c_str(), 0600);
        failing(f.dir + "/fifo.txt");
        failing("/dev/zero");
        if (::symlink((f.dir + "/nowhere.txt").c_str(), (f.dir + "/dangling.txt").c_str()) == 0) {
            failing(f.dir + "/dangling.txt");
        }
        if (::symlink((f.dir + "/loop.txt").c_str(), (f.dir + "/loop.txt").c_str()) == 0) {
            failing(f.dir + "/loop.txt");
        }
        std::atexit([] {
            std::string d = TheFiles().dir;
            for (const char* n : {"good.txt", "bad.txt", "dangling.txt", "loop.txt", "fifo.txt",
                                  "anim 0.txt", "l'anim \"1\".txt", "\xC3\xA9t\xC3\xA9\nanim 2.txt"}) {
                ::unlink((d + "/" + n).c_str());
            }
            ::rmdir((d + "/folder.txt").c_str());
            ::rmdir(d.c_str());
        });
        CStdioFile::SetReadFunctionForTesting(&FuzzRead);
        return pf;
    }();
    return *files;
}

enum Op : std::uint8_t {
    kStep, kTick, kTicks, kPlay, kPause, kStop, kSlider, kBrowse, kCancel, kReadError, kOpCount
};

class Run {
public:
    explicit Run(std::vector<FileModel> files) : m_files(std::move(files)) {
        if (!m_dlg.Create()) {
            Fail("the dialog did not start", "Create");
        }
        m_fake.TakeLog();
        CheckAll("start");
    }
    ~Run() {
        m_dlg.DestroyWindow();
        FUZZ_CHECK(!m_dlg.m_file.IsOpen(), "destroy");
        FUZZ_CHECK(!m_dlg.m_bFileOpen, "destroy");
        FUZZ_CHECK(!m_fake.IsTimerRunning(), "destroy");
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void Do(Op op, std::uint8_t p1, std::uint8_t p2) {
        KeepBoxScript();
        const bool bActive = m_model.bPosKnown && g_nFailCountdown == 0;
        m_bActive = bActive;
        m_bReadSeen = false;
        const int nErrorsBefore = g_nReadErrors;
        const Snapshot before = Take();
        const int nBoxesBefore = m_fake.MessageBoxesShown();
        const char* where = "?";
        switch (op) {
        case kStep:
            where = "step";
            m_bReadSeen = true;
            if (bActive) m_model.Step();
            m_fake.Click(IDC_STEP);
            if (g_nReadErrors != nErrorsBefore) {
                // One error box; the step's remaining work skipped; playback goes on.
                FUZZ_CHECK(m_fake.MessageBoxesShown() == nBoxesBefore + 1, where);
                FUZZ_CHECK(LastBoxHasStopIcon(), where);
                FUZZ_CHECK(m_dlg.m_bPlaying == before.bPlaying, where);
                FUZZ_CHECK(m_dlg.m_bFileOpen == before.bFileOpen, where);
                FUZZ_CHECK(m_fake.IsTimerRunning() == before.bTimer, where);
                FUZZ_CHECK(m_dlg.m_strPath.Str() == before.path, where);
                FUZZ_CHECK(m_fake.Text(IDC_FRAME_EDIT).Str() == before.display, where);
            }
            break;
        case kTick: where = "tick"; Tick(false); break;
        case kTicks:
            where = "ticks";
            for (int i = 0; i <= p1 % 64; ++i) Tick(false);
            break;
        case kPlay:
            where = "play";
            m_model.bPlaying = m_model.bTimer = true;
            m_fake.Click(IDC_PLAY);
            break;
        case kPause:
            where = "pause";
            m_model.bTimer = false;
            m_fake.Click(IDC_PAUSE);
            break;
        case kStop: {
            where = "stop";
            m_model.Stop();
            m_fake.Click(IDC_STOP);
            FUZZ_CHECK(!m_dlg.m_bPlaying && !m_fake.IsTimerRunning() && !m_dlg.m_bFileOpen, where);
            FUZZ_CHECK(m_fake.Text(IDC_FRAME_EDIT).IsEmpty(), where);
            FUZZ_CHECK(before.bFileOpen ? m_dlg.m_strPath.IsEmpty() : m_dlg.m_strPath.Str() == before.path, where);
            break;
        }
        case kSlider: {
            where = "slider";
            const int nPos = p1 * 2;  // 0..510: beyond both ends of the range too
            m_model.nDelay = static_cast<unsigned>(nPos < 10 ? 10 : nPos > 500 ? 500 : nPos);
            if (m_model.bPlaying) m_model.bTimer = true;
            m_fake.ReleaseSlider(nPos);
            break;
        }
        case kBrowse:
        case kCancel: {
            where = op == kBrowse ? "browse" : "cancel";
            const int nDialogTicks = p2 % 4;
            m_nBoxTicks = (p2 >> 4) % 4;
            const FileModel* pFile = op == kBrowse ? &m_files[p1 % m_files.size()] : nullptr;
            bool bBox = false;
            int nErrorsAtOpen = 0;
            int nBoxesAtOpen = 0;
            m_fake.OnNextFileDialog(pFile ? std::optional<CString>(CString(pFile->path)) : std::nullopt,
                                    [&] {
                                        ++m_nFileDialogsUp;
                                        for (int i = 0; i < nDialogTicks; ++i) Tick(false);
                                        --m_nFileDialogsUp;
                                        nErrorsAtOpen = g_nReadErrors;
                                        nBoxesAtOpen = m_fake.MessageBoxesShown();
                                        if (pFile && m_bActive) bBox = m_model.BeginOpen(*pFile);
                                    });
            m_fake.Click(IDC_BROWSE);
            if (pFile && m_bActive && bBox) m_model.EndBadHeader();
            if (pFile && g_nReadErrors != nErrorsAtOpen) {
                // A read error while the header is checked: released quietly, path kept.
                FUZZ_CHECK(!m_dlg.m_bFileOpen && m_dlg.m_strPath.Str() == pFile->path, where);
                FUZZ_CHECK(m_dlg.m_nFrameLines == -1, where);
                FUZZ_CHECK(m_fake.MessageBoxesShown() == nBoxesAtOpen, where);
            }
            if (pFile && !m_bActive && g_nReadErrors == nErrorsAtOpen && m_dlg.m_bFileOpen) {
                // The file opened with no error: the model knows where reading stands again.
                m_model.pFile = pFile;
                m_model.nPos = 0;
                m_model.bPosKnown = true;
                m_bReadSeen = false;
            }
            m_nBoxTicks = 0;
            break;
        }
        case kReadError:
            where = "read error";
            g_nFailCountdown = p1 % 3 + 1;
            break;
        default: break;
        }
        CountBadHeaderBoxes();
        if (!m_bActive) {
            Resync();
        }
        CheckAll(where);
    }

private:
    struct Snapshot {
        bool bPlaying, bFileOpen, bTimer;
        std::string path, display;
    };
    Snapshot Take() const {
        return {m_dlg.m_bPlaying != FALSE, m_dlg.m_bFileOpen != FALSE, m_fake.IsTimerRunning(),
                m_dlg.m_strPath.Str(), m_fake.Text(IDC_FRAME_EDIT).Str()};
    }

    bool LastBoxHasStopIcon() const {
        for (auto it = m_fake.Log().rbegin(); it != m_fake.Log().rend(); ++it) {
            if (it->rfind("MessageBox ", 0) == 0) {
                return it->size() >= 5 && it->compare(it->size() - 5, 5, " 0x10") == 0;
            }
        }
        return false;
    }

    // One tick of timer 1, as the backend delivers it; checked against the model.
    void Tick(bool bInBox) {
        if (m_nTicksLeft <= 0) return;
        --m_nTicksLeft;
        const bool bActive = m_bActive;
        const int nErrorsBefore = g_nReadErrors;
        const int nBoxesBefore = m_fake.MessageBoxesShown();
        const Snapshot before = Take();
        if (bActive && m_model.bTimer) m_model.Tick();
        const bool bFired = m_fake.FireTimer(1);
        if (bActive) FUZZ_CHECK(bFired == before.bTimer, "tick");
        if (bFired) m_bReadSeen = true;
        if (g_nReadErrors != nErrorsBefore) {
            // A read error in a tick: one box, the timer stopped first, the rest as it was.
            FUZZ_CHECK(m_fake.MessageBoxesShown() == nBoxesBefore + 1, "tick error");
            FUZZ_CHECK(LastBoxHasStopIcon(), "tick error");
            FUZZ_CHECK(!m_fake.IsTimerRunning(), "tick error");
            FUZZ_CHECK(m_dlg.m_bPlaying == before.bPlaying, "tick error");
            FUZZ_CHECK(m_dlg.m_bFileOpen == before.bFileOpen, "tick error");
            FUZZ_CHECK(m_dlg.m_strPath.Str() == before.path, "tick error");
            FUZZ_CHECK(m_fake.Text(IDC_FRAME_EDIT).Str() == before.display, "tick error");
        }
        CheckInvariants(bInBox ? "tick in a box" : "tick");
        if (bActive) CheckModel(bInBox ? "tick in a box" : "tick", !bInBox);
    }

    // Every box the dialog shows runs this while it is up: a few ticks, as the user waits.
    void KeepBoxScript() {
        while (m_nBoxStepsQueued - m_fake.MessageBoxesShown() < 2) {
            m_fake.OnNextMessageBox([this] {
                // The file dialog counts as a box in the fake; a box never opens inside a box.
                FUZZ_CHECK(m_fake.MessageBoxesUp() == 1 + m_nFileDialogsUp, "one box at a time");
                for (int i = 0; i < m_nBoxTicks; ++i) Tick(true);
            });
            ++m_nBoxStepsQueued;
        }
    }

    void Resync() {
        m_model.path = m_dlg.m_strPath.Str();
        m_model.bFileOpen = m_dlg.m_bFileOpen != FALSE;
        m_model.nFrameLines = m_dlg.m_nFrameLines;
        m_model.bPlaying = m_dlg.m_bPlaying != FALSE;
        m_model.bTimer = m_fake.IsTimerRunning();
        m_model.nDelay = m_dlg.m_nDelay;
        m_model.display = m_fake.Text(IDC_FRAME_EDIT).Str();
        if (m_bReadSeen) m_model.bPosKnown = false;
        if (!m_model.bFileOpen) m_model.bPosKnown = true;  // nothing to read until a file opens
        m_model.nBadHeaderBoxes = m_nBadHeaderBoxesSeen;
    }

    void CountBadHeaderBoxes() {
        const auto& log = m_fake.Log();
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind("MessageBox Bad Anim File | ", 0) == 0) {
                // The warning sound comes first, then the box, with the application title.
                FUZZ_CHECK(i > 0 && log[i - 1] == "MessageBeep 0x30", "warning before the box");
                FUZZ_CHECK(log[i] == "MessageBox Bad Anim File | zentrope | 0x0", "box text");
                ++m_nBadHeaderBoxesSeen;
            }
        }
    }

    void CheckInvariants(const char* where) {
        FUZZ_CHECK(m_dlg.m_nFrameLines >= -1 && m_dlg.m_nFrameLines <= 99, where);
        FUZZ_CHECK((m_dlg.m_bFileOpen != FALSE) == m_dlg.m_file.IsOpen(), where);
        FUZZ_CHECK(!m_fake.IsTimerRunning() || m_dlg.m_bPlaying, where);
        FUZZ_CHECK(!m_fake.IsTimerRunning() || m_fake.TimerPeriod() == m_dlg.m_nDelay, where);
        FUZZ_CHECK(m_dlg.m_nDelay >= 10 && m_dlg.m_nDelay <= 500, where);
        FUZZ_CHECK(!m_dlg.m_bFileOpen || !m_dlg.m_strPath.IsEmpty(), where);
    }

    void CheckModel(const char* where, bool bPathBox) {
        FUZZ_CHECK(m_dlg.m_strPath.Str() == m_model.path, where);
        FUZZ_CHECK((m_dlg.m_bFileOpen != FALSE) == m_model.bFileOpen, where);
        FUZZ_CHECK(m_dlg.m_nFrameLines == m_model.nFrameLines, where);
        FUZZ_CHECK((m_dlg.m_bPlaying != FALSE) == m_model.bPlaying, where);
        FUZZ_CHECK(m_fake.IsTimerRunning() == m_model.bTimer, where);
        FUZZ_CHECK(m_dlg.m_nDelay == m_model.nDelay, where);
        FUZZ_CHECK(m_fake.Text(IDC_FRAME_EDIT).Str() == m_model.display, where);
        if (bPathBox) FUZZ_CHECK(m_fake.Text(IDC_PATH_EDIT).Str() == m_model.path, where);
    }

    void CheckAll(const char* where) {
        CheckInvariants(where);
        FUZZ_CHECK(m_fake.MessageBoxesUp() == 0 && !AfxIsErrorBoxUp(), where);
        FUZZ_CHECK(m_fake.Text(IDC_PATH_EDIT) == m_dlg.m_strPath, where);
        CheckModel(where, true);
        FUZZ_CHECK(m_nBadHeaderBoxesSeen == m_model.nBadHeaderBoxes, where);
        m_fake.TakeLog();
    }

    std::vector<FileModel> m_files;
    FakeWindowSystem m_fake{ZentropeResources(), "zentrope"};
    CFuzzDlg m_dlg{m_fake};
    Model m_model;
    bool m_bActive = true;
    bool m_bReadSeen = false;
    int m_nBoxTicks = 0;
    int m_nTicksLeft = kMaxTicks;
    int m_nFileDialogsUp = 0;
    int m_nBoxStepsQueued = 0;
    int m_nBadHeaderBoxesSeen = 0;
};

std::vector<std::string_view> Split(std::string_view in) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = in.find(kMark);
        if (at == std::string_view::npos || parts.size() == kMaxFuzzFiles) {
            parts.push_back(in);
            return parts;
        }
        parts.push_back(in.substr(0, at));
        in.remove_prefix(at + kMark.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Files& files = TheFiles();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts = Split(input);
    std::optional<std::string_view> actions;
    if (parts.size() > 1) {
        actions = parts.back();
        parts.pop_back();
    }

    // The fuzzed files, under names a shell would choke on; then the fixed neighbours.
    static const char* const kNames[kMaxFuzzFiles] = {"anim 0.txt", "l'anim \"1\".txt",
                                                      "\xC3\xA9t\xC3\xA9\nanim 2.txt"};
    std::vector<FileModel> models;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        FileModel m;
        m.path = files.dir + "/" + kNames[i];
        {
            std::ofstream out(m.path, std::ios::binary | std::ios::trunc);
            out.write(parts[i].data(), static_cast<std::streamsize>(parts[i].size()));
        }
        m.bOpens = true;
        m.lines = TextLines(parts[i]);
        models.push_back(std::move(m));
    }
    const std::size_t nLines = models[0].lines.size();
    models.insert(models.end(), files.fixed.begin(), files.fixed.end());

    g_nFailCountdown = 0;
    {
        Run run(std::move(models));
        run.Do(kBrowse, 0, 0);  // every run starts with the first fuzzed file chosen
        if (!actions) {
            // A plain file: step, play it to its end, choose it again, pause, speed up, stop.
            run.Do(kStep, 0, 0);
            run.Do(kPlay, 0, 0);
            for (std::size_t i = 0; i < nLines + 2 && i < kMaxTicks - 16; ++i) run.Do(kTick, 0, 0);
            run.Do(kBrowse, 0, 0x33);
            run.Do(kPlay, 0, 0);
            run.Do(kTicks, 3, 0);
            run.Do(kPause, 0, 0);
            run.Do(kSlider, 5, 0);
            run.Do(kTicks, 2, 0);
            run.Do(kStop, 0, 0);
        } else {
            const std::string_view a = *actions;
            std::size_t n = 0;
            for (std::size_t i = 0; i < a.size() && n < kMaxActions; ++n) {
                const auto op = static_cast<Op>(static_cast<std::uint8_t>(a[i]) % kOpCount);
                const auto p1 = i + 1 < a.size() ? static_cast<std::uint8_t>(a[i + 1]) : std::uint8_t{0};
                const auto p2 = i + 2 < a.size() ? static_cast<std::uint8_t>(a[i + 2]) : std::uint8_t{0};
                run.Do(op, p1, p2);
                i += op == kTicks || op == kSlider || op == kReadError ? 2 : op == kBrowse || op == kCancel ? 3 : 1;
            }
        }
    }
    g_nFailCountdown = 0;
    return 0;
}
