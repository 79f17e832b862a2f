#include <chrono>

template <typename Enough>
bool ReadUntil(ChildProcess& monitor, std::vector<std::string>* lines, int timeoutMs,
               Enough enough) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  while (!enough()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || !monitor.ReadLine(&line, static_cast<int>(left))) return enough();
    lines->push_back(line);
  }
  return true;
}

template <typename Done>
bool MonitorAndSim::Until(Done done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::string line;
    if (monitor.ReadLine(&line, 20)) {
      FleetLine f;
      if (ParseFleetLine(line, false, &f)) frames.push_back(f);
    }
    while (sim.ReadLine(&line, 1)) {
      Arrival a;
      if (ParseArrival(line, &a)) arrivals.push_back(a);
    }
  }
  return true;
}
