#include "EmulatedFilm.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace film {

namespace {

constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kMaxLabelChars = 200;

// A marker's label as the status line may show it: controls become spaces, and it is cut.
std::string CleanLabel(std::string_view label) {
    std::u32string text = DecodeUtf8(label, U'\uFFFD');
    if (text.size() > kMaxLabelChars) text.resize(kMaxLabelChars);
    std::string out;
    // The status line lays text out a column a character: a wide or zero-width one becomes '?'.
    for (char32_t ch : text) AppendUtf8(out, IsControl(ch) ? U' ' : CharWidth(ch) != 1 ? U'?' : ch);
    return out;
}

}  // namespace

EmulatedFilm::EmulatedFilm(std::unique_ptr<RecordingReader> reader, const Settings& settings)
    : m_reader(std::move(reader)), m_settings(settings), m_keyframes(settings.keyframeMemory) {
    const RecordingHeader& header = m_reader->Header();
    const double limit = settings.idleLimitS ? *settings.idleLimitS : header.idleTimeLimitS.value_or(0);
    if (std::isfinite(limit) && limit > 0) {
        m_idleLimitUs = static_cast<std::uint64_t>(std::min(limit, 1e9) * 1e6);
        m_idleLimitUs = std::max<std::uint64_t>(m_idleLimitUs, 1);
    }
    m_emulator = std::make_unique<Emulator>(header.cols, header.rows);
    m_endSize = {Emulator::ClampCols(header.cols), Emulator::ClampRows(header.rows)};
    if (!m_emulator->Valid()) {
        m_indexProblem = "no memory for the terminal emulator";
        m_allKnown = true;
        m_emulator.reset();
        return;
    }
    if (settings.console) settings.console->Prepare(*m_emulator);
    m_initialState.assign(m_emulator->State());
    if (settings.uniform) {
        m_entryCount = settings.uniform->frames;
        m_allKnown = true;
    }
    m_readerUser = &m_indexHeld;  // the reader stands at its first event
}

void EmulatedFilm::Settings::TakeReading(const OpenOptions& options) {
    showCursor = options.showCursor;
    places = options.recordingPlaces;
    keepRecentPictures = !options.readsInOrder;
    if (options.readsInOrder) keyframeEveryBytes = kNoKeyframes;
}

std::uint64_t EmulatedFilm::FramesKnown() const {
    if (m_allKnown) return m_entryCount;
    return m_entryCount > 0 ? m_entryCount - 1 : 0;
}

double EmulatedFilm::IndexedFraction() const {
    return m_allKnown ? 1.0 : m_indexFraction;
}

bool EmulatedFilm::IndexWorkLeft() const {
    return !m_allKnown || (m_emulator && !m_buildFailed && m_settings.keyframeEveryBytes != kNoKeyframes &&
                           m_builder.frame < m_entryCount);
}

void EmulatedFilm::Index(std::size_t budgetBytes) {
    budgetBytes = std::max<std::size_t>(budgetBytes, 1);
    if (!m_allKnown) {
        IndexSlice(budgetBytes);
    } else {
        BuildSlice(budgetBytes);
    }
}

void EmulatedFilm::AddFrame(std::uint64_t offset, std::uint64_t startUs) {
    constexpr std::uint64_t kSpan = std::uint64_t{1} << 32;
    const std::uint64_t startMs = startUs / 1000;
    if (m_blocks.empty() || m_blocks.back().entries.size() >= kBlockFrames ||
        offset - m_blocks.back().baseOffset >= kSpan || startMs - m_blocks.back().baseStartMs >= kSpan) {
        // A block cut short gives back the room it will not use; a whole one has none (it grew by
        // doubling to exactly kBlockFrames).
        if (!m_blocks.empty()) m_blocks.back().entries.shrink_to_fit();
        Block block;
        block.firstFrame = m_entryCount;
        block.baseOffset = offset;
        block.baseStartMs = startMs;
        m_blocks.push_back(std::move(block));
    }
    Block& block = m_blocks.back();
    block.entries.push_back((offset - block.baseOffset) << 32 | (startMs - block.baseStartMs));
    ++m_entryCount;
}

const EmulatedFilm::Block& EmulatedFilm::BlockOf(std::uint64_t k) const {
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), k,
                               [](std::uint64_t frame, const Block& b) { return frame < b.firstFrame; });
    return *std::prev(it);
}

std::uint64_t EmulatedFilm::OffsetOf(std::uint64_t k) const {
    if (m_settings.uniform) return k * m_settings.uniform->frameBytes;
    const Block& block = BlockOf(k);
    return block.baseOffset + (block.entries[k - block.firstFrame] >> 32);
}

std::uint64_t EmulatedFilm::StartOf(std::uint64_t k) const {
    if (const auto& u = m_settings.uniform) {
        return static_cast<std::uint64_t>(
            std::llround(static_cast<double>(k * u->frameBytes) * u->usPerByte));
    }
    const Block& block = BlockOf(k);
    return (block.baseStartMs + (block.entries[k - block.firstFrame] & 0xFFFFFFFFu)) * 1000;
}

void EmulatedFilm::IndexSlice(std::size_t budgetBytes) {
    std::size_t used = 0;
    for (;;) {
        RecordedEvent event;
        RecordingPlace place;
        if (m_indexHolding) {
            m_indexHolding = false;
            if (m_readerUser == &m_indexHeld) {
                event = std::move(m_indexHeld);
                place = m_indexHeldPlace;
            } else {
                m_reader->Seek(m_indexHeldPlace);
                m_readerUser = &m_indexHeld;
                if (!m_reader->Next(event, place)) break;
            }
        } else if (!m_reader->Next(event, place)) {
            break;
        }
        if (used >= budgetBytes) {
            m_indexHeld = std::move(event);
            m_indexHeldPlace = place;
            m_indexHolding = true;
            m_indexFraction = m_reader->Fraction();
            return;
        }
        used += event.data.size() + 16;
        m_indexEnd = std::max(m_indexEnd, place.offset + event.data.size());
        if (!m_frameOpen) {
            // The first frame starts at the first event, whatever it is.
            m_firstPlace = place;
            AddFrame(place.offset, 0);
            m_frameOpen = true;
            m_frameHasOutput = event.kind == RecordedEvent::Kind::output;
            m_frameTimeUs = event.timeUs;
            m_frameStartUs = 0;
        } else if (event.kind == RecordedEvent::Kind::output) {
            if (!m_frameHasOutput) {
                m_frameHasOutput = true;
                m_frameTimeUs = event.timeUs;
            } else if (event.timeUs != m_frameTimeUs) {
                std::uint64_t gap = event.timeUs > m_frameTimeUs ? event.timeUs - m_frameTimeUs : 0;
                gap = std::min(gap, m_idleLimitUs > 0 ? m_idleLimitUs : kMaxPauseUs);
                m_frameStartUs += gap;
                m_frameTimeUs = event.timeUs;
                AddFrame(place.offset, m_frameStartUs);
            }
        }
        if (event.kind == RecordedEvent::Kind::resize && event.cols > 0 && event.rows > 0)
            m_endSize = {Emulator::ClampCols(event.cols), Emulator::ClampRows(event.rows)};
        if (event.kind == RecordedEvent::Kind::marker) {
            // The frame shown at the marker's time: the open one, unless the marker comes after it.
            const bool later = m_frameHasOutput && event.timeUs != m_frameTimeUs;
            m_chapters.push_back({later ? m_entryCount : m_entryCount - 1, CleanLabel(event.data)});
        }
    }
    m_allKnown = true;
    m_indexFraction = 1.0;
    m_indexProblem = m_reader->Problem();
    if (m_entryCount == 0 && m_indexProblem.empty()) m_indexProblem = "the recording holds no events";
    for (Chapter& chapter : m_chapters) {
        chapter.frame = std::min(chapter.frame, m_entryCount > 0 ? m_entryCount - 1 : 0);
    }
}

void EmulatedFilm::Take(Player& player) {
    if (m_emulatorUser == &player) return;
    m_emulator->Track(nullptr);
    bool blank = false;  // the emulator's pages were parked: it holds no state
    if (m_emulatorUser) {
        auto* other = const_cast<Player*>(m_emulatorUser);
        if (other->placed) {
            if (m_emulator->Park(other->pages)) {
                blank = true;
                if (other->parked.capacity() > 0) std::string().swap(other->parked);
            } else {
                other->pages.Release();
                other->parked.assign(m_emulator->State());
            }
        }
    }
    m_emulatorUser = &player;
    if (player.placed) {
        const bool back =
            player.pages.Empty() ? m_emulator->Restore(player.parked) : m_emulator->Unpark(player.pages);
        if (back) {
            blank = false;
        } else {
            player.placed = false;
        }
    }
    // The emulator always holds a state; a reader that is not placed starts again anyway.
    if (blank) m_emulator->Restore(m_initialState);
    // Its picture shows its parked state, unless it has none.
    if (!player.placed) player.screen.Invalidate();
    m_emulator->Track(&player.screen);
}

void EmulatedFilm::Restart(Player& player, std::uint64_t t) {
    std::uint64_t frame = 0;
    RecordingPlace place = m_firstPlace;
    std::string state;
    if (!m_keyframes.Find(t, frame, place, state) || !m_emulator->Restore(state)) {
        frame = 0;
        place = m_firstPlace;
        m_emulator->Restore(m_initialState);
    }
    player.frame = frame;
    player.next = place;
    player.holding = false;
    player.heldDone = 0;
    player.inFrame = false;
    player.placed = true;
    player.drawnAt = Player::kNotDrawn;
}

void EmulatedFilm::Apply(Emulator& emulator, const RecordedEvent& event, std::size_t& bytes) {
    switch (event.kind) {
        case RecordedEvent::Kind::output:
            if (m_settings.console) {
                m_settings.console->Write(emulator, event.data);
            } else {
                emulator.Write(event.data);
            }
            bytes += event.data.size();
            m_fedBytes += event.data.size();
            break;
        case RecordedEvent::Kind::resize:
            if (event.cols > 0 && event.rows > 0) emulator.Resize(event.cols, event.rows);
            break;
        case RecordedEvent::Kind::marker:
            break;
    }
}

EmulatedFilm::Played EmulatedFilm::PlayFrame(Player& player, std::size_t& bytes, std::size_t budget,
                                             std::string& problem) {
    const std::uint64_t j = player.frame;
    const bool last = j + 1 >= m_entryCount;
    const std::uint64_t end = last ? kNoEnd : OffsetOf(j + 1);
    // Without a held event, next is where to read from. With one, the reader stands past it
    // only if no one else read since; else it goes back there once the event is played (an
    // event held whole in memory is not read again for each slice of it).
    if (!player.holding) {
        m_reader->Seek(player.next);
        m_readerUser = &player;
    }
    for (;;) {
        if (!player.holding) {
            RecordingPlace place;
            bool read = true;
            if (m_readerUser != &player) {
                m_reader->Seek(player.next);
                m_readerUser = &player;
                read = m_reader->Next(player.held, place);  // the event just played, again
            }
            if (!read || !m_reader->Next(player.held, place)) {
                // The last frame ends where the index ended, at the end or at a problem it reported.
                if (last && read) break;
                problem = m_reader->Problem().empty() ? "the recording ended before its index did"
                                                      : m_reader->Problem();
                player.placed = false;
                player.inFrame = false;
                return Played::failed;
            }
            player.next = place;
            player.holding = true;
            player.heldDone = 0;
        }
        if (player.next.offset >= end) break;  // the next frame's first event: held for it
        if (bytes >= budget || !PlayHeld(player, bytes, budget)) {
            player.inFrame = true;
            return Played::slice;
        }
        player.holding = false;
    }
    player.inFrame = false;
    ++player.frame;
    return Played::frame;
}

bool EmulatedFilm::PlayHeld(Player& player, std::size_t& bytes, std::size_t budget) {
    const RecordedEvent& event = player.held;
    // The console's rules take a text whole (a CSI is never split), and only output has a length.
    if (event.kind != RecordedEvent::Kind::output || m_settings.console) {
        Apply(*m_emulator, event, bytes);
        return true;
    }
    // The emulator is a stream: the output written in pieces is the output written at once.
    const std::size_t n = std::min(event.data.size() - player.heldDone, budget - bytes);
    m_emulator->Write(std::string_view(event.data).substr(player.heldDone, n));
    player.heldDone += n;
    bytes += n;
    m_fedBytes += n;
    return player.heldDone == event.data.size();
}

EmulatedFilm::Played EmulatedFilm::Reach(Player& player, std::uint64_t t, std::string& problem,
                                         std::size_t budgetBytes) {
    Take(player);
    const std::optional<std::uint64_t> key = m_keyframes.FrameBefore(t);
    const bool playOn = Before(player, t) && (!key || *key <= player.frame);
    if (!playOn) Restart(player, t);
    std::size_t bytes = 0;
    Played played = Played::frame;
    while (played == Played::frame && player.frame < t) played = PlayFrame(player, bytes, budgetBytes, problem);
    m_replayedBytes += bytes;
    return played;
}

void EmulatedFilm::BuildSlice(std::size_t budgetBytes) {
    BuildTo(m_entryCount, budgetBytes, false);
}

void EmulatedFilm::BuildTo(std::uint64_t target, std::size_t budgetBytes, bool reading) {
    if (!m_emulator || m_buildFailed) return;
    Take(m_builder);
    // Building alone, no picture is kept up to date: the builder's is read whole next time.
    m_emulator->Track(reading ? &m_builder.screen : nullptr);
    if (!reading) {
        m_builder.screen.Invalidate();
        m_builder.drawnAt = Player::kNotDrawn;
    }
    if (!m_builder.placed) {
        Restart(m_builder, 0);  // the start: no keyframe stands at frame 0
        m_sinceKeyframe = 0;
    }
    std::size_t used = 0;
    while (m_builder.frame < std::min(target, m_entryCount) && used < budgetBytes) {
        // A keyframe stands between two frames, never inside one played in slices.
        if (!m_builder.inFrame && m_sinceKeyframe >= m_settings.keyframeEveryBytes && m_emulator->CanSave()) {
            m_keyframes.Add(m_builder.frame, m_builder.next, m_emulator->State());
            m_sinceKeyframe = 0;
        }
        std::size_t bytes = 0;
        std::string problem;
        const Played played = PlayFrame(m_builder, bytes, budgetBytes - used, problem);
        if (played == Played::failed) {
            m_buildFailed = true;  // a jump then replays from an earlier keyframe
            return;
        }
        m_sinceKeyframe += bytes;
        used += bytes;
        if (played == Played::slice) return;
        used += 64;
    }
}

void EmulatedFilm::PlayTo(std::uint64_t k) {
    // The builder plays on untracked, as it does building, and stops just before frame k.
    if (BuilderReads(k)) BuildTo(k, std::numeric_limits<std::size_t>::max(), false);
}

Picture EmulatedFilm::ReadPicture(std::uint64_t k) {
    return PictureAt(k);
}

const Picture& EmulatedFilm::PictureAt(std::uint64_t k) {
    if (!m_emulator || k >= FramesKnown()) {
        m_answer = {};
        m_answer.problem = "no such frame";
        return m_answer;
    }
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->first == k) {
            std::rotate(it, it + 1, m_cache.end());
            return m_cache.back().second;
        }
    }
    const Player* reader = DrawnAt(k + 1);
    if (!reader) {
        std::string problem;
        bool reached = false;
        Player* player = &m_builder;
        if (BuilderReads(k + 1) || StandsAt(m_builder, k + 1)) {
            // Past the keyframes built so far: the builder goes there itself, taking keyframes
            // on the way, so that the replay is not done twice.
            BuildTo(k + 1, std::numeric_limits<std::size_t>::max(), true);
            reached = !m_buildFailed && StandsAt(m_builder, k + 1);
            if (!reached) problem = "the recording could not be played to this frame";
        } else {
            player = &SeekerFor(k + 1);
            reached = Reach(*player, k + 1, problem) == Played::frame;
        }
        Take(*player);
        m_emulator->Draw(player->screen, m_settings.showCursor);
        if (!reached) {
            Answer(player->screen.Get()).problem = problem;
            return m_answer;
        }
        player->drawnAt = player->frame;
        reader = player;
    }
    const Picture* picture = m_settings.console ? &Answer(reader->screen.Get()) : &reader->screen.Get();
    // One reader (the player) keeps the last pictures too, so that stepping back through them
    // is instant; many readers (the server's viewers) each keep their own picture instead.
    if (m_settings.places <= 1 && m_settings.keepRecentPictures) {
        if (m_cache.size() >= kCachedPictures) m_cache.erase(m_cache.begin());
        m_cache.emplace_back(k, *picture);
        return m_cache.back().second;
    }
    return *picture;
}

Picture& EmulatedFilm::Answer(const Picture& picture) {
    m_answer = picture;
    if (m_settings.console) {
        m_settings.console->Paint(m_answer);
        m_answer.rowIds.clear();  // the rows' ids are the emulator's, not the painted rows'
    }
    return m_answer;
}

const EmulatedFilm::Player* EmulatedFilm::DrawnAt(std::uint64_t t) const {
    auto drawn = [t](const Player& p) { return StandsAt(p, t) && p.drawnAt == t; };
    if (drawn(m_builder)) return &m_builder;
    for (const auto& seeker : m_seekers) {
        if (drawn(*seeker)) return seeker.get();
    }
    return nullptr;
}

bool EmulatedFilm::Cached(std::uint64_t k) const {
    return DrawnAt(k + 1) ||
           std::any_of(m_cache.begin(), m_cache.end(), [k](const auto& entry) { return entry.first == k; });
}

std::uint64_t EmulatedFilm::ReplayFrom(std::uint64_t k) const {
    // The same choice as ReadPicture: the builder past the keyframes built, else the seeker
    // playing on, else the nearest keyframe, else the start.
    const std::uint64_t t = k + 1;
    if (BuilderReads(t)) return m_builder.placed ? PositionOf(m_builder) : m_firstPlace.offset;
    if (const Player* seeker = NearestSeeker(t)) return PositionOf(*seeker);
    const std::optional<std::uint64_t> key = m_keyframes.FrameBefore(t);
    return key ? OffsetOf(*key) : m_firstPlace.offset;
}

const EmulatedFilm::Player* EmulatedFilm::NearestSeeker(std::uint64_t t) const {
    const std::optional<std::uint64_t> key = m_keyframes.FrameBefore(t);
    const Player* nearest = nullptr;
    for (const auto& seeker : m_seekers) {
        if (Before(*seeker, t) && (!key || *key <= seeker->frame) &&
            (!nearest || seeker->frame > nearest->frame))
            nearest = seeker.get();
    }
    return nearest;
}

EmulatedFilm::Player& EmulatedFilm::SeekerFor(std::uint64_t t) {
    auto* player = const_cast<Player*>(NearestSeeker(t));
    // A place holds a parked state and its reader's picture.
    const std::size_t cells =
        static_cast<std::size_t>(m_emulator->Cols()) * static_cast<std::size_t>(m_emulator->Rows());
    const std::size_t stateBytes = std::max<std::size_t>(m_initialState.size() + cells * sizeof(Cell), 1);
    const std::size_t places =
        std::clamp<std::size_t>(m_settings.placesMemory / stateBytes, 1, m_settings.places);
    if (!player && m_seekers.size() < places) {
        m_seekers.push_back(std::make_unique<Player>());
        player = m_seekers.back().get();
    }
    if (!player) {
        player = std::min_element(m_seekers.begin(), m_seekers.end(), [](const auto& a, const auto& b) {
                     return a->lastUse < b->lastUse;
                 })->get();
    }
    player->lastUse = ++m_uses;
    return *player;
}

std::uint64_t EmulatedFilm::ReplayTo(std::uint64_t k) const {
    // Where frame k ends; the last one where the index's last event ends, once it is known.
    if (k + 1 < m_entryCount) return OffsetOf(k + 1);
    if (const auto& u = m_settings.uniform) return OffsetOf(k) + u->frameBytes;
    return std::max(OffsetOf(k), m_allKnown ? m_indexEnd : 0);
}

const EmulatedFilm::Player* EmulatedFilm::StandingAt(std::uint64_t t) const {
    if (StandsAt(m_builder, t)) return &m_builder;
    for (const auto& seeker : m_seekers) {
        if (StandsAt(*seeker, t)) return seeker.get();
    }
    return nullptr;
}

bool EmulatedFilm::ReadsAtOnce(std::uint64_t k) const {
    if (!m_emulator || k >= FramesKnown() || m_buildFailed || m_aheadFailed || Cached(k) || StandingAt(k + 1))
        return true;
    // Otherwise the replay is bounded, however long the frame: PlayAhead() plays toward it in
    // slices where no keyframe comes nearer.
    const std::uint64_t from = ReplayFrom(k);
    const std::uint64_t to = ReplayTo(k);
    return to <= from || to - from <= 2 * m_settings.keyframeEveryBytes;
}

std::optional<std::pair<int, int>> EmulatedFilm::EndScreenSize() const {
    if (!m_allKnown || !m_emulator || m_settings.console) return std::nullopt;
    return m_endSize;
}

double EmulatedFilm::ReadyFraction(std::uint64_t k) const {
    if (ReadsAtOnce(k)) return 1.0;
    const std::uint64_t from = ReplayFrom(k);
    const std::uint64_t to = ReplayTo(k);
    return to > 0 ? std::min(1.0, static_cast<double>(from) / static_cast<double>(to)) : 1.0;
}

bool EmulatedFilm::PlayAhead(std::uint64_t k, std::size_t budgetBytes) {
    if (ReadsAtOnce(k)) return false;
    budgetBytes = std::max<std::size_t>(budgetBytes, 1);
    if (BuilderReads(k + 1)) {
        // Building the keyframes, Index() plays the builder there; read once in order, it has none.
        if (IndexWorkLeft()) return false;
        BuildTo(k + 1, budgetBytes, false);
        return true;
    }
    Player& player = SeekerFor(k + 1);
    // Played untracked: the picture it showed last may still be lent out (a server's drawing);
    // its next reading draws it whole.
    Take(player);
    m_emulator->Track(nullptr);
    player.screen.Invalidate();
    player.drawnAt = Player::kNotDrawn;
    std::string problem;
    if (Reach(player, k + 1, problem, budgetBytes) == Played::failed) m_aheadFailed = true;
    return true;
}

Frame EmulatedFilm::ReadFrame(std::uint64_t k) {
    const Picture& picture = PictureAt(k);
    Frame frame;
    frame.problem = picture.problem;
    frame.lines.reserve(picture.rows.size());
    for (std::size_t r = 0; r < picture.rows.size(); ++r) frame.lines.push_back(picture.RowText(r));
    return frame;
}

FrameTime EmulatedFilm::TimeOf(std::uint64_t k) const {
    FrameTime time;
    if (k >= m_entryCount) return time;
    time.startUs = StartOf(k);
    if (k + 1 < m_entryCount) {
        time.durationUs = StartOf(k + 1) - time.startUs;
    } else {
        time.durationUs = kLastFrameUs;
    }
    return time;
}

std::unique_ptr<Film> OpenRecording(std::unique_ptr<RecordingReader> reader,
                                    const EmulatedFilm::Settings& settings) {
    return std::make_unique<EmulatedFilm>(std::move(reader), settings);
}

}  // namespace film
