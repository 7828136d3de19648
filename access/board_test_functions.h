// The board's tests as the run makes them: for each row of kBoardTests
// (messages/board_tests.h) the declaration of its function, made from the
// row, which host/ or onboard/ defines.  A test's file includes this header,
// so that its definition is held to the declaration; the run includes it
// to call them.  A test that needs more than the session (the SDRAM test's
// program file) defines its row's function as a wrapper of its own.
#ifndef ACCESS_BOARD_TEST_FUNCTIONS_H
#define ACCESS_BOARD_TEST_FUNCTIONS_H

#include "access/session.h"
#include "access/test_result.h"
#include "messages/board_tests.h"

#define KTR_DECLARE_BOARD_TEST(function, ...) TestResult function(const Session& session);
KTR_BOARD_TESTS(KTR_DECLARE_BOARD_TEST)
#undef KTR_DECLARE_BOARD_TEST

#endif
