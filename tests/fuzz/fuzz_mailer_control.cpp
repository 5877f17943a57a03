// T-Mail.ctl belongs to another program and may hold anything: the starter takes at most its
// PORT and ANSWER values, in a form the port opening and the answer times can use.
#include "AnswerSchedule.h"
#include "CodePage.h"
#include "FuzzCheck.h"
#include "MailerControl.h"
#include "PortArgument.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = CodePage::controlFileText(bytes);
    FUZZ_CHECK(CodePage::isValidUtf8(text));

    const MailerControlValues values = readMailerControl(text);
    // Values are words of single lines.
    for (const std::string* value : {&values.port, &values.answerList})
        FUZZ_CHECK(value->find_first_of(" \t\n") == std::string::npos);
    for (char c : values.answerList)
        FUZZ_CHECK(c < 'a' || c > 'z');
    FUZZ_CHECK(values.port.empty() || values.port.compare(0, 3, "COM") == 0 ||
               values.port.find('/') != std::string::npos);

    // A COM name becomes a serial device of a real number, or no device at all.
    const std::string device = portDevicePath(values.port);
    if (!device.empty() && values.port.find('/') == std::string::npos) {
        FUZZ_CHECK(device.compare(0, 9, "/dev/ttyS") == 0);
        FUZZ_CHECK(device.size() > 9 && device[9] >= '0' && device[9] <= '9');
    }

    const AnswerSchedule schedule(values.answerList);
    FUZZ_CHECK((schedule.itemCount() == 0) ==
               (values.answerList.find_first_not_of(',') == std::string::npos));
    return 0;
}
