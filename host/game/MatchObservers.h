// VK::CMatchObservers: the match's one list of observers, told in the order the setup
// handed them over. Owns them.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "MatchObserver.h"

namespace VK {

class CMatchObservers {
public:
    CMatchObservers() = default;
    explicit CMatchObservers(std::vector<std::unique_ptr<IMatchObserver>> observers) : list(std::move(observers)) {}

    // Every observer hears `event` with these arguments, in order.
    template <typename... Params, typename... Args>
    void Tell(void (IMatchObserver::*event)(Params...), Args&&... args) const {
        for (const auto& observer : list) (observer.get()->*event)(args...);
    }

    // Told after those already in the list.
    void Add(std::unique_ptr<IMatchObserver> observer) { list.push_back(std::move(observer)); }
    bool Empty() const { return list.empty(); }

private:
    std::vector<std::unique_ptr<IMatchObserver>> list;
};

}  // namespace VK
