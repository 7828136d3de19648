#include "access/loader.h"

#include "access/driver.h"
#include "messages/messages.h"
#include "output/report.h"
#include "platform/directory.h"

namespace {

void reportDirectoryError(int reportDirectoryErrors) {
    if (!reportDirectoryErrors) return;
    conPrintf("%s", msg::kChangeDirError);
    readOperatorKey();
}

}  // namespace

int loadDspProgram(int32_t handle, const char* fileName, int32_t startArgument, int reportDirectoryErrors) {
    // When the start directory cannot be remembered it is not left either:
    // the load then looks in the current directory.
    SavedDirectory* startDirectory = saveCurrentDirectory();
    if (startDirectory == nullptr || changeDirectory(kDspProgramDirectory) != 0)
        reportDirectoryError(reportDirectoryErrors);

    const int32_t status = kxl::load(handle, 0, fileName, 0, 0);

    if (startDirectory != nullptr && restoreDirectory(startDirectory) != 0)
        reportDirectoryError(reportDirectoryErrors);
    if (status < 0) return status;
    kxl::start(handle, startArgument);
    return 0;
}
