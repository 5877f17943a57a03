#pragma once

#include "DialCall.h"
#include "SerialPort.h"
#include "Stopwatch.h"
#include "UucpLock.h"

#include <memory>
#include <string>

class RunLog;

// How long a modem call waits and holds, in milliseconds.
struct ModemTimes {
    long long resultMs = 8000; // for the modem's word after the dial command
    long long holdMs = 5000;   // line kept after the OK, for the operator to lift the handset
    long long hangUpOkMs = 5000;
};

// A voice call through a modem on a serial line: the line locked and set up as ringbridge
// does, "ATDT<number>;" sent, the modem's word awaited, the line held, then "ATH0", which
// leaves the call on the handset. The line is put back and unlocked when the call ends, also
// when it is destroyed early (a stop signal), after an "ATH0".
class ModemCall : public DialCall {
public:
    ModemCall(const std::string& device, const std::string& dialString, const ModemTimes& times,
              RunLog& log);
    ~ModemCall() override;

    int descriptor() const override;
    long long millisecondsToNextStep() const override;
    void step() override;
    bool done() const override { return m_state == State::Done; }

private:
    enum class State { AwaitingResult, Holding, AwaitingHangUpOk, Done };

    bool takeLine(const std::string& device);
    void readModem();
    // The next whole line the modem sent, without its ends; false when none is complete.
    bool nextLine(std::string& line);
    void hangUp();
    void finish();
    void enter(State state);

    RunLog& m_log;
    ModemTimes m_times;
    std::string m_dialString;
    UucpLock m_lock;
    std::unique_ptr<SerialPort> m_port;
    std::string m_received;
    State m_state = State::Done;
    Stopwatch m_stateStart;
    long long m_stateLimitMs = 0;
};
