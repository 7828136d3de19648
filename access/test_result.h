// What became of a test, as it tells the run.
#ifndef ACCESS_TEST_RESULT_H
#define ACCESS_TEST_RESULT_H

#include <cstdint>

enum class Outcome {
    Passed,  // it ran through and found nothing
    Failed,  // it found something, or could not run (a program that did not load)
    Fatal    // the run cannot go on: it ends at once, the board left as it is
};

struct TestResult {
    Outcome outcome;
    int32_t errors;  // errors it counts towards the verdict

    static TestResult passed() { return {Outcome::Passed, 0}; }
    // Failed, with `errors` counted towards the verdict (0 for a failure the
    // verdict does not count).
    static TestResult failed(int32_t errors) { return {Outcome::Failed, errors}; }
    static TestResult fatal() { return {Outcome::Fatal, 0}; }
    // Passed when no error was counted, else failed with them.
    static TestResult counted(int32_t errors) { return errors == 0 ? passed() : failed(errors); }
};

#endif
