// Runs a function on destruction: an undo step placed among members that
// are declared in the order they are made, so it runs at its turn.
#pragma once

#include <functional>
#include <utility>

class KeOnExit
{
public:
    KeOnExit() = default;
    explicit KeOnExit(std::function<void()> undo) : undo_(std::move(undo)) {}
    ~KeOnExit()
    {
        if (undo_)
            undo_();
    }
    KeOnExit(const KeOnExit&) = delete;
    KeOnExit& operator=(const KeOnExit&) = delete;
    // Replaces the step; the old one is dropped, not run.
    void set(std::function<void()> undo) { undo_ = std::move(undo); }

private:
    std::function<void()> undo_;
};
