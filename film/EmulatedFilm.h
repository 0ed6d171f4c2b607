// EmulatedFilm: a terminal recording played through our Emulator, as a film.
//
// A frame is the screen after an output event; events with the same time are one frame. The
// index keeps 8 bytes a frame (its first event's place and its start, each relative to its
// block's base) and is built first, at the speed of reading: the film's length is known as soon
// as its events are. Keyframes (the emulator's whole state, see Keyframes) are built behind it,
// at the emulator's speed, one every kKeyframeEveryBytes of output. ReadPicture(k) restores the
// nearest keyframe at or before k and replays the events from there (or plays on, when the
// emulator it keeps for reading already stands between that keyframe and k).
//
// Markers become chapters, each on the frame shown at its time. The idle limit caps every pause
// between two frames.
//
// A stream played at a line speed has uniform frames instead: frame k starts at byte
// k * frameBytes and at that byte's line time, so the film holds no index at all, and its
// length is known at once. Its console rules, when given, are the DOS console's (ConsoleRules).
#pragma once

#include "ConsoleRules.h"
#include "Emulator.h"
#include "Film.h"
#include "Keyframes.h"
#include "Recording.h"

#include <limits>
#include <memory>
#include <optional>

namespace film {

class EmulatedFilm : public Film {
public:
    struct Settings {
        Format format = Format::ttyrec;
        bool showCursor = true;
        // nullopt: the recording's own; 0 keeps every pause.
        std::optional<double> idleLimitS;
        std::size_t keyframeMemory = 4u * 1024 * 1024;
        std::size_t keyframeEveryBytes = 256u * 1024;  // kNoKeyframes: none
        // The places kept to play on from (see Player), within placesMemory of parked states.
        std::size_t places = 1;
        std::size_t placesMemory = 32u * 1024 * 1024;
        // With one place, the last pictures read are kept too, for stepping back through them.
        bool keepRecentPictures = true;
        struct UniformFrames {
            std::uint64_t frames = 1;
            std::uint64_t frameBytes = 1;
            double usPerByte = 0;
        };
        std::optional<UniformFrames> uniform;
        std::optional<ConsoleRules> console;
        std::string notice;  // what the opener assumed; see Film::IndexWarning
        // How the film is read, as the opener was told: the cursor, the places, and for a film
        // read once in order no recent pictures and no keyframes.
        void TakeReading(const OpenOptions& options);
    };
    // A film read once in order (the converter, the exporters) keeps no keyframes: nothing goes
    // back to one. No work is then left behind the index.
    static constexpr std::size_t kNoKeyframes = std::numeric_limits<std::size_t>::max();
    // How long the last frame shows: a recording ends on its last event.
    static constexpr std::uint64_t kLastFrameUs = 1000000;
    static constexpr std::size_t kBlockFrames = 4096;  // a power of two: see AddFrame
    // The index keeps starts in milliseconds; a pause longer than an hour (a session left idle)
    // lasts an hour, so that a block's 32 bits of milliseconds hold at least 1,190 frames.
    static constexpr std::uint64_t kMaxPauseUs = 3600ull * 1000000;

    EmulatedFilm(std::unique_ptr<RecordingReader> reader, const Settings& settings);

    Format GetFormat() const override { return m_settings.format; }
    const std::string& Title() const override { return m_reader->Header().title; }
    bool HasDurations() const override { return true; }
    std::uint64_t FramesKnown() const override;
    bool AllKnown() const override { return m_allKnown; }
    void Index(std::size_t budgetBytes) override;
    bool IndexWorkLeft() const override;
    const std::string& IndexProblem() const override { return m_indexProblem; }
    const std::string& IndexWarning() const override {
        return m_reader->Warning().empty() ? m_settings.notice : m_reader->Warning();
    }
    double IndexedFraction() const override;
    Frame ReadFrame(std::uint64_t k) override;
    Picture ReadPicture(std::uint64_t k) override;
    const Picture& PictureAt(std::uint64_t k) override;
    bool ReadsAtOnce(std::uint64_t k) const override;
    std::optional<std::pair<int, int>> EndScreenSize() const override;
    double ReadyFraction(std::uint64_t k) const override;
    bool PlayAhead(std::uint64_t k, std::size_t budgetBytes) override;
    FrameTime TimeOf(std::uint64_t k) const override;
    const std::vector<Chapter>& Chapters() const override { return m_chapters; }
    std::uint64_t PlayedBefore(std::uint64_t k) const override { return k < m_entryCount ? OffsetOf(k) : 0; }
    void PlayTo(std::uint64_t k) override;
    bool IsTerminalRecording() const override { return true; }
    const Theme* GetTheme() const override {
        const std::optional<Theme>& theme = m_reader->Header().theme;
        return theme ? &*theme : nullptr;
    }

    std::size_t KeyframeCount() const { return m_keyframes.Count(); }
    // The output replayed so far to read frames (tests and benchmarks).
    std::uint64_t ReplayedBytes() const { return m_replayedBytes; }
    // The output given the emulator so far, by every user (tests: the work of one call).
    std::uint64_t FedBytes() const { return m_fedBytes; }
    const Keyframes& GetKeyframes() const { return m_keyframes; }

private:
    // One of the emulator's two users going through the frames in order: the frame it is
    // before, and where that frame's first event is. Keyframes hold absolute addresses inside the
    // emulator's arena, so there is one emulator, and a user that gives it up parks its state.
    struct Player {
        bool placed = false;      // its state is the emulator's (when it is the user) or parked
        ParkedPages pages;        // parked: its pages, moved out
        std::string parked;       // or a copy, where pages cannot be moved
        std::uint64_t frame = 0;  // the frames it has played
        RecordingPlace next;
        bool holding = false;  // next's event is held here (the reader stands past it if ours)
        RecordedEvent held;
        std::size_t heldDone = 0;  // the bytes of held's output already played
        bool inFrame = false;      // stopped inside its frame: frame counts it not yet
        std::uint64_t lastUse = 0;
        ScreenPicture screen;  // the picture at its frame, drawn again only where it changed
        static constexpr std::uint64_t kNotDrawn = ~std::uint64_t{0};
        std::uint64_t drawnAt = kNotDrawn;  // the frames played when screen was last drawn
    };
    struct Block {
        std::uint64_t firstFrame = 0;
        std::uint64_t baseOffset = 0;
        std::uint64_t baseStartMs = 0;
        std::vector<std::uint64_t> entries;  // offset delta << 32 | start delta in ms
    };

    void IndexSlice(std::size_t budgetBytes);
    void BuildSlice(std::size_t budgetBytes);
    // Builds keyframes until the builder has played target frames, or budgetBytes of output;
    // reading: to read the frame it stops at (its picture is then kept up to date on the way).
    void BuildTo(std::uint64_t target, std::size_t budgetBytes, bool reading);
    void AddFrame(std::uint64_t offset, std::uint64_t startUs);
    std::uint64_t Entries() const { return m_entryCount; }
    // The entry of frame k, and its block. Blocks hold up to kBlockFrames frames, fewer when a
    // frame's place or start would not fit 32 bits past the block's base.
    const Block& BlockOf(std::uint64_t k) const;
    std::uint64_t OffsetOf(std::uint64_t k) const;
    std::uint64_t StartOf(std::uint64_t k) const;
    // What playing toward a frame came to: the frame played, a slice of it (the budget spent,
    // to go on from there), or a read problem.
    enum class Played { frame, slice, failed };
    // Plays the player's frame, adding the output to bytes, stopping once bytes reaches budget
    // (inside an event too); on a read problem, problem says why.
    Played PlayFrame(Player& player, std::size_t& bytes, std::size_t budget, std::string& problem);
    // Plays the held event from where it stopped, up to budget; true when it is played whole.
    bool PlayHeld(Player& player, std::size_t& bytes, std::size_t budget);
    // Puts player at the start, or at the last keyframe at or before t.
    void Restart(Player& player, std::uint64_t t);
    void Apply(Emulator& emulator, const RecordedEvent& event, std::size_t& bytes);
    // Gives the emulator to player, parking the other user's state.
    void Take(Player& player);
    // Whether frame t-1 is read by the builder itself: it lies past the keyframes built so far.
    bool BuilderReads(std::uint64_t t) const { return m_allKnown && !m_buildFailed && t > m_builder.frame; }
    // Whether player stands just after frame t-1, its frame played whole.
    static bool StandsAt(const Player& player, std::uint64_t t) {
        return player.placed && player.frame == t && !player.inFrame;
    }
    // Whether player can play on to t frames without going back.
    static bool Before(const Player& player, std::uint64_t t) {
        return player.placed && (player.frame < t || StandsAt(player, t));
    }
    // A reader standing just after frame t-1 (the builder first): reading it only draws.
    const Player* StandingAt(std::uint64_t t) const;
    // Where a player is in the stream, counting the output it played of the event it holds.
    static std::uint64_t PositionOf(const Player& player) {
        return player.next.offset + (player.holding ? player.heldDone : 0);
    }
    // The reader of frame t-1 that plays on to it soonest (placed at or before t and not behind
    // the keyframe before t); nullptr when restoring that keyframe is better.
    const Player* NearestSeeker(std::uint64_t t) const;
    // The reader ReadPicture uses for frame t-1: the nearest, else a new one while the places
    // allow, else the one used longest ago.
    Player& SeekerFor(std::uint64_t t);
    // The output ReadPicture(k) would replay, from the place it would start at.
    std::uint64_t ReplayFrom(std::uint64_t k) const;
    std::uint64_t ReplayTo(std::uint64_t k) const;
    // A reader whose picture shows the frame before t as it is, drawn and not played on since.
    const Player* DrawnAt(std::uint64_t t) const;
    bool Cached(std::uint64_t k) const;
    // Puts player after t frames (t <= Entries()): a keyframe, or the start, and replay; a
    // slice when budgetBytes of output were played before it got there.
    Played Reach(Player& player, std::uint64_t t, std::string& problem,
                 std::size_t budgetBytes = std::numeric_limits<std::size_t>::max());

    std::unique_ptr<RecordingReader> m_reader;
    Settings m_settings;
    std::uint64_t m_idleLimitUs = 0;  // 0: none
    const void* m_readerUser = nullptr;

    // The index.
    std::vector<Block> m_blocks;
    std::uint64_t m_entryCount = 0;
    bool m_allKnown = false;
    std::string m_indexProblem;
    RecordingPlace m_firstPlace;
    bool m_indexHolding = false;
    RecordedEvent m_indexHeld;
    RecordingPlace m_indexHeldPlace;
    bool m_frameOpen = false;
    bool m_frameHasOutput = false;
    std::uint64_t m_frameTimeUs = 0;   // the open frame's time, as the file says
    std::uint64_t m_frameStartUs = 0;  // and on the film's clock
    std::vector<Chapter> m_chapters;
    std::pair<int, int> m_endSize;  // the size after the last resize the index has seen
    // Where the last event the index read ends, at least (its place and its output's length):
    // the last frame's end, for how much reading it replays.
    std::uint64_t m_indexEnd = 0;
    double m_indexFraction = 0;

    std::unique_ptr<Emulator> m_emulator;
    const Player* m_emulatorUser = nullptr;
    // The keyframes, and the user that builds them.
    std::string m_initialState;
    Keyframes m_keyframes;
    Player m_builder;
    std::size_t m_sinceKeyframe = 0;
    bool m_buildFailed = false;

    // The users that read pictures, each at its own place (a viewer of the server each, a
    // player one), and, with one place, the last pictures read.
    static constexpr std::size_t kCachedPictures = 8;
    std::vector<std::unique_ptr<Player>> m_seekers;  // held by pointer: m_emulatorUser points at one
    std::uint64_t m_uses = 0;
    std::uint64_t m_replayedBytes = 0;
    std::uint64_t m_fedBytes = 0;
    bool m_aheadFailed = false;  // playing ahead met a read problem: reading tells it
    std::vector<std::pair<std::uint64_t, Picture>> m_cache;  // the most recent last
    // A picture PictureAt made: painted by the console's rules, or cut short. Answer copies one
    // there and paints it where the console's rules apply.
    Picture& Answer(const Picture& picture);
    Picture m_answer;
};

// Opens a recording as a film.
std::unique_ptr<Film> OpenRecording(std::unique_ptr<RecordingReader> reader,
                                    const EmulatedFilm::Settings& settings);

}  // namespace film
