// The first file error ends the program with its number as the exit code.
#include <string>

#include "common/io_errors.h"
#include "config/kovcfg.h"
#include "platform/process/process.h"
#include "platform/textscreen/textscreen.h"

void IOCHECK() {
    const uint16_t code = files::IOResult();
    if (code != 0) FILEERROR(code);
}

void DROPRESULT() { files::IOResult(); }

void FILEERROR(uint16_t code) {
    if (F.open) {
        files::Close(F);
        files::IOResult();
    }
    txt::WriteLn();
    txt::WriteLn("   Error " + std::to_string(code) + " (" + ioerr::Text(code) + ")");
    txt::NormVideo();
    proc::ExitProgram(code);
}
