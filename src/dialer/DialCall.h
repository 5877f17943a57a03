#pragma once

#include <memory>
#include <optional>
#include <string>

// One number being dialled, moved on by the dialer's wait loop: it names the descriptor it
// waits on and how long it may wait, and takes a step after each wake-up. The answer for the
// shell comes as soon as it is known, which may be before the call's own end (the modem line
// is held for the operator after its OK).
class DialCall {
public:
    virtual ~DialCall() = default;

    // Waited on for input; -1 when the call waits on time alone.
    virtual int descriptor() const = 0;
    // Longest wait before the next step; never below zero.
    virtual long long millisecondsToNextStep() const = 0;
    // Looks at what came and at the time.
    virtual void step() = 0;
    virtual bool done() const = 0;

    // The answer line ('\n' included), once, when it is known.
    std::optional<std::string> takeAnswer() {
        std::optional<std::string> answer = std::move(m_answer);
        m_answer.reset();
        return answer;
    }

protected:
    void answer(std::string line) { m_answer = std::move(line); }

private:
    std::optional<std::string> m_answer;
};
