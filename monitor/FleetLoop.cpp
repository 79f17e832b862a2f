#include "monitor/FleetLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <utility>

#include "monitor/Backoff.h"
#include "monitor/Credentials.h"
#include "monitor/FetchPhase.h"
#include "monitor/FleetChange.h"
#include "platform/LastError.h"
#include "platform/ftp/FtpConnection.h"
#include "platform/ftp/FtpLogin.h"
#include "platform/ftp/NetSocket.h"

namespace monitor {

namespace {

using plat::FtpConnection;

// A frame is 2048 to 2050 bytes. A read asks for one byte more than the longest, so that it
// ends at the file's end: the modem then has closed the data connection first, and the
// TIME_WAIT of the closed connection stays on its side instead of taking a port of ours.
constexpr std::size_t kShortestFrame = 2048;
constexpr std::size_t kLongestFrame = 2050;
constexpr std::size_t kReadBytes = kLongestFrame + 1;
constexpr int kDefaultFtpPort = 21;
constexpr int kEventsPerWait = 256;

}  // namespace

// One modem: its session and where its fetch cycle stands. The session is made anew at each
// connect, so that nothing of a broken conversation is carried over.
struct FleetModemState {
  enum class Phase { kWaiting, kConnecting, kIdle, kBeginning, kReading, kEnding };

  FleetModemState(FleetModem modem, std::uint64_t seed, const plat::Clock& clock)
      : modem(std::move(modem)), backoff(clock, SeededRandom(seed)) {}

  FleetModem modem;
  Backoff backoff;
  std::unique_ptr<FtpConnection> session;
  Phase phase = Phase::kWaiting;
  bool up = false;
  std::int64_t phaseMs = 0;      // of its fetches within the interval
  std::int64_t nextFetchMs = 0;  // the planned start of the next fetch
  std::int64_t fetchStartMs = 0;
  std::int64_t wakeMs = 0;  // when it must be looked at whatever its sockets do
  // The cycle moved to another phase since its descriptors were last put into the set.
  bool moved = true;
  // What the epoll set holds for it.
  int watched = 0;
  FtpConnection::WaitFd registered[2] = {};
  FtpConnection::State registeredState = FtpConnection::State::kClosed;
  unsigned char frame[kReadBytes] = {};
};

struct FleetLoop::Impl {
  Impl(std::vector<FleetModem> list, const FleetOptions& options, FleetListener& listener)
      : options(options),
        clock(options.clock ? *options.clock : plat::SystemClock()),
        listener(listener) {
    modems.reserve(list.size());
    for (std::size_t k = 0; k < list.size(); ++k) {
      modems.push_back(
          std::make_unique<FleetModemState>(std::move(list[k]), options.seed + k, clock));
    }
    ready.assign(modems.size(), 0);
    for (std::size_t k = 0; k < modems.size(); ++k) wakes.insert({modems[k]->wakeMs, k});
    Spread();
  }
  ~Impl() {
    modems.clear();
    if (epoll >= 0) (void)::close(epoll);
    if (wake >= 0) (void)::close(wake);
  }

  bool SetUp();
  void Service(std::size_t index);
  void Connect(FleetModemState& m, std::size_t index);
  void Advance(FleetModemState& m, std::size_t index);
  void Fail(FleetModemState& m, std::size_t index, bool connecting);
  void Watch(FleetModemState& m, std::size_t index);
  void Unwatch(FleetModemState& m);
  void Spread();
  bool Fetching(const FleetModemState& m) const;
  void SetWake(std::size_t index, std::int64_t ms);

  const FleetOptions options;
  const plat::Clock& clock;
  FleetListener& listener;
  std::vector<std::unique_ptr<FleetModemState>> modems;
  // Every modem's wakeMs with its index, soonest first: a round finds the modems that are
  // due without looking at the others, so that a round's cost does not grow with the fleet.
  std::set<std::pair<std::int64_t, std::size_t>> wakes;
  // The modems a round's events name (ready[index] set while listed), and those due.
  std::vector<char> ready;
  std::vector<std::size_t> due;
  std::shared_ptr<const Credentials> credentials;
  int epoll = -1;
  int wake = -1;
  std::atomic<bool> stopping{false};
};

bool FleetLoop::Impl::SetUp() {
  if (epoll >= 0) return true;
  epoll = ::epoll_create1(EPOLL_CLOEXEC);
  wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll < 0 || wake < 0) return false;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = UINT64_MAX;
  return ::epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &event) == 0;
}

void FleetLoop::Impl::Connect(FleetModemState& m, std::size_t index) {
  // The login is read at each connect, so a change of the settings or the credentials
  // reaches the next one.
  char user[plat::kMaxLoginBytes];
  char password[plat::kMaxLoginBytes];
  ResolveModemLogin(m.modem.name, m.modem.user, credentials.get(), user, password);
  m.session = std::make_unique<FtpConnection>(options.timeouts, clock);
  m.session->StartOpen(m.modem.address.c_str(), kDefaultFtpPort, user, password);
  std::memset(password, 0, sizeof password);
  m.phase = FleetModemState::Phase::kConnecting;
  m.moved = true;
  Advance(m, index);
}

void FleetLoop::Impl::Fail(FleetModemState& m, std::size_t index, bool connecting) {
  const DWORD error = plat::GetLastError();
  const std::string text = m.session ? m.session->ReplyText() : "";
  Unwatch(m);
  m.session.reset();
  m.phase = FleetModemState::Phase::kWaiting;
  m.moved = true;
  // A stop signal cuts every wait short (CancelWaits) and ends the loop: the wait it cut is
  // the loop's end, not a failure of the modem.
  if (error == plat::ERROR_INTERNET_OPERATION_CANCELLED && stopping.load()) return;
  m.backoff.Failed();
  listener.Failed(index, ReasonOfLinkError(error, connecting), error, text.c_str());
  if (m.up) {
    m.up = false;
    listener.Up(index, false);
  }
}

// Moves the modem's cycle on as far as its session allows without waiting.
void FleetLoop::Impl::Advance(FleetModemState& m, std::size_t index) {
  using Phase = FleetModemState::Phase;
  for (;;) {
    const std::int64_t now = clock.NowMs();
    if (m.phase == Phase::kWaiting) {
      if (!m.backoff.Ready()) return;
      Connect(m, index);
      return;
    }
    if (m.phase == Phase::kIdle) {
      if (now < m.nextFetchMs) return;
      m.fetchStartMs = now;
      m.nextFetchMs = CountFrom(m.nextFetchMs, now, options.intervalMs) + options.intervalMs;
      m.session->StartTransfer(options.file.c_str(), true, options.pipelineRetr);
      m.phase = Phase::kBeginning;
      m.moved = true;
      continue;
    }
    const FtpConnection::Progress progress = m.session->Advance(now);
    if (progress == FtpConnection::kPending) return;
    m.moved = true;
    if (progress == FtpConnection::kFailed && m.phase == Phase::kEnding &&
        m.session->Transferred() > kLongestFrame && !m.session->IsBroken()) {
      // A file longer than a frame, cut short by our close: the modem's 426 or 451 says so,
      // and the conversation is in step.
      m.phase = Phase::kIdle;
      listener.Failed(index, FailureReason::kNotAFrame, plat::ERROR_SUCCESS, "");
      continue;
    }
    if (progress == FtpConnection::kFailed) {
      // A read cut short still closes its transfer, which gives the session up as the
      // blocking close does; what is reported is why the read failed.
      Fail(m, index, m.phase == Phase::kConnecting);
      return;
    }
    switch (m.phase) {
      case Phase::kConnecting:
        // Only a frame starts the backoff over: a modem that takes the login and then fails
        // every read is not one that works.
        m.phase = Phase::kIdle;
        m.nextFetchMs = FirstStartAtPhase(now, m.phaseMs, options.intervalMs);
        if (!m.up) {
          m.up = true;
          listener.Up(index, true);
        }
        break;
      case Phase::kBeginning:
        m.session->StartRead(m.frame, sizeof m.frame);
        m.phase = Phase::kReading;
        break;
      case Phase::kReading:
        m.session->StartEnd();
        m.phase = Phase::kEnding;
        break;
      default: {
        m.phase = Phase::kIdle;
        const std::size_t length = m.session->Transferred();
        if (length < kShortestFrame || length > kLongestFrame) {
          plat::SetLastError(plat::ERROR_SUCCESS);
          listener.Failed(index, FailureReason::kNotAFrame, plat::ERROR_SUCCESS, "");
        } else {
          m.backoff.Succeeded();
          listener.Frame(index, m.frame, length, now - m.fetchStartMs);
        }
        break;
      }
    }
  }
}

void FleetLoop::Impl::Unwatch(FleetModemState& m) {
  for (int k = 0; k < m.watched; ++k) {
    // A descriptor closed since has left the set by itself; this one may fail.
    (void)::epoll_ctl(epoll, EPOLL_CTL_DEL, m.registered[k].fd, nullptr);
  }
  m.watched = 0;
}

// Puts the session's descriptors into the epoll set as it now waits on them. A descriptor
// closed and opened again under the same number leaves the set on its close, so the set is
// made anew whenever the cycle or the session moved on (a whole fetch may pass within one
// advance, and its next data connection take the number of the last); only a session that
// waits on where it waited before keeps its entries. A connect under way may move to the
// next address within its step, so it is always made anew.
void FleetLoop::Impl::Watch(FleetModemState& m, std::size_t index) {
  FtpConnection::WaitFd wanted[2] = {};
  std::int64_t until = FtpConnection::kNoDeadline;
  int count = 0;
  const bool active = m.session && m.phase != FleetModemState::Phase::kIdle &&
                      m.phase != FleetModemState::Phase::kWaiting;
  if (active) count = m.session->Waiting(wanted, &until);
  if (m.phase == FleetModemState::Phase::kWaiting) until = m.backoff.NextAttemptMs();
  if (m.phase == FleetModemState::Phase::kIdle) until = m.nextFetchMs;
  SetWake(index, until);

  const FtpConnection::State state =
      m.session ? m.session->CurrentState() : FtpConnection::State::kClosed;
  bool same = !m.moved && count == m.watched && state == m.registeredState &&
              state != FtpConnection::State::kConnecting;
  m.moved = false;
  for (int k = 0; same && k < count; ++k) {
    same = wanted[k].fd == m.registered[k].fd && wanted[k].readable == m.registered[k].readable &&
           wanted[k].writable == m.registered[k].writable;
  }
  if (same) return;
  Unwatch(m);
  for (int k = 0; k < count; ++k) {
    if (wanted[k].fd < 0) continue;
    epoll_event event{};
    event.events = (wanted[k].readable ? EPOLLIN : 0u) | (wanted[k].writable ? EPOLLOUT : 0u);
    event.data.u64 = index;
    if (::epoll_ctl(epoll, EPOLL_CTL_ADD, wanted[k].fd, &event) != 0) continue;
    m.registered[m.watched++] = wanted[k];
  }
  m.registeredState = state;
}

// True while the modem's next start is planned: logged in, idle or fetching.
bool FleetLoop::Impl::Fetching(const FleetModemState& m) const {
  using Phase = FleetModemState::Phase;
  return m.session && m.phase != Phase::kWaiting && m.phase != Phase::kConnecting;
}

void FleetLoop::Impl::SetWake(std::size_t index, std::int64_t ms) {
  FleetModemState& m = *modems[index];
  if (ms == m.wakeMs) return;
  auto node = wakes.extract({m.wakeMs, index});
  node.value().first = ms;
  wakes.insert(std::move(node));
  m.wakeMs = ms;
}

// Gives every modem its phase in the fleet as it is; a modem whose phase changes moves its
// next planned start by the shortest way (less than half an interval either way).
void FleetLoop::Impl::Spread() {
  std::vector<const std::string*> names;
  std::vector<std::size_t> present;
  for (std::size_t index = 0; index < modems.size(); ++index) {
    if (!modems[index]) continue;
    names.push_back(&modems[index]->modem.name);
    present.push_back(index);
  }
  const std::vector<std::int64_t> phases = SpreadPhases(names, options.intervalMs);
  for (std::size_t k = 0; k < present.size(); ++k) {
    FleetModemState& m = *modems[present[k]];
    if (Fetching(m)) m.nextFetchMs += PhaseShift(m.phaseMs, phases[k], options.intervalMs);
    if (m.phase == FleetModemState::Phase::kIdle) SetWake(present[k], m.nextFetchMs);
    m.phaseMs = phases[k];
  }
}

void FleetLoop::Impl::Service(std::size_t index) {
  FleetModemState& m = *modems[index];
  Advance(m, index);
  Watch(m, index);
}

FleetLoop::FleetLoop(std::vector<FleetModem> modems, const FleetOptions& options,
                     FleetListener& listener)
    : impl(std::make_unique<Impl>(std::move(modems), options, listener)) {}

FleetLoop::~FleetLoop() = default;

std::size_t FleetLoop::ModemCount() const {
  std::size_t count = 0;
  for (const auto& m : impl->modems) count += m ? 1 : 0;
  return count;
}

std::vector<const FleetModem*> FleetLoop::Modems() const {
  std::vector<const FleetModem*> slots;
  slots.reserve(impl->modems.size());
  for (const auto& m : impl->modems) slots.push_back(m ? &m->modem : nullptr);
  return slots;
}

std::int64_t FleetLoop::PhaseMs(std::size_t modem) const { return impl->modems[modem]->phaseMs; }

void FleetLoop::Apply(const FleetChange& change) {
  Impl& d = *impl;
  for (const std::size_t slot : change.removed) {
    if (slot >= d.modems.size() || !d.modems[slot]) continue;
    d.Unwatch(*d.modems[slot]);
    d.wakes.erase({d.modems[slot]->wakeMs, slot});
    d.modems[slot].reset();  // closes its session's sockets
    d.ready[slot] = 0;
  }
  for (const auto& [slot, modem] : change.added) {
    if (slot >= d.modems.size()) {
      d.modems.resize(slot + 1);
      d.ready.resize(slot + 1, 0);
    }
    if (d.modems[slot]) d.wakes.erase({d.modems[slot]->wakeMs, slot});
    d.modems[slot] = std::make_unique<FleetModemState>(modem, d.options.seed + slot, d.clock);
    d.wakes.insert({d.modems[slot]->wakeMs, slot});
    d.ready[slot] = 0;
  }
  while (!d.modems.empty() && !d.modems.back()) {
    d.modems.pop_back();
    d.ready.pop_back();
  }
  d.Spread();
}

void FleetLoop::SetCredentials(std::shared_ptr<const Credentials> credentials) {
  impl->credentials = std::move(credentials);
}

int FleetLoop::FailuresInARow(std::size_t modem) const {
  return impl->modems[modem]->backoff.Failures();
}

void FleetLoop::Stop() {
  impl->stopping.store(true);
  Wake();
}

void FleetLoop::Wake() {
  if (impl->wake >= 0) {
    const std::uint64_t one = 1;
    const ssize_t ignored = ::write(impl->wake, &one, sizeof one);
    (void)ignored;
  }
}

bool FleetLoop::Run() {
  if (!impl->SetUp()) return false;
  while (!impl->stopping.load()) {
    if (!RunOnce(1000)) return false;
  }
  return true;
}

bool FleetLoop::RunOnce(int maxWaitMs) {
  Impl& d = *impl;
  if (!d.SetUp()) return false;
  std::int64_t now = d.clock.NowMs();
  std::int64_t nearest = now + maxWaitMs;
  if (!d.wakes.empty() && d.wakes.begin()->first < nearest) nearest = d.wakes.begin()->first;
  const std::int64_t waitMs = nearest > now ? nearest - now : 0;
  epoll_event events[kEventsPerWait];
  const int n = ::epoll_wait(d.epoll, events, kEventsPerWait, static_cast<int>(waitMs));
  const auto list = [&d](std::size_t index) {
    if (index >= d.ready.size() || d.ready[index] != 0) return;
    d.ready[index] = 1;
    d.due.push_back(index);
  };
  for (int k = 0; k < n; ++k) {
    if (events[k].data.u64 == UINT64_MAX) {
      std::uint64_t count = 0;
      (void)::read(d.wake, &count, sizeof count);
      continue;
    }
    list(events[k].data.u64);
  }
  now = d.clock.NowMs();
  for (auto at = d.wakes.begin(); at != d.wakes.end() && at->first <= now; ++at) list(at->second);
  // In the order of the modems, as a look at each in turn would take them.
  std::sort(d.due.begin(), d.due.end());
  for (const std::size_t index : d.due) {
    d.ready[index] = 0;
    if (d.stopping.load() || index >= d.modems.size() || !d.modems[index]) continue;
    d.Service(index);
  }
  d.due.clear();
  return true;
}

}  // namespace monitor
