// The IPC client mode: the probe's raw results sent to a local port.
#include "check/vexil_modes.h"

#include "check/vexil_probe.h"
#include "check/vexil_verdict.h"
#include "coretools/services/ct_console.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/srcnet/btksockstream.h"

namespace {

// Probes the GPUs first, then connects to a server on localhost and sends the probe code, the
// device count and the records, in that order. A port that is refused and a connection that fails
// differ in the result, -1 against 1, but both free the records.
constexpr btkTimeValue CONNECT_TIMEOUT = {10, 0};

void debug_line(const char* text)
{
    if (vexil_verbose)
        console_printf("%s", text);
}

} // namespace

btkOStream& vexil_send_device_record(btkOStream& stream, const CudaDeviceInfo& record)
{
    // The reader must take the fields in this order and width: 64-bit megabytes, the name as text,
    // then two 32-bit numbers.
    return stream.WriteInt64(static_cast<int64_t>(record.memory_mb))
        .WriteText(record.name)
        .WriteInt32(record.major)
        .WriteInt32(record.minor);
}

int vexil_run_ipc_client(const char16_t* port_text)
{
    // The probe runs before the port is parsed, so even the early return below has records to
    // free.
    int count = 0;
    CudaDeviceInfo* records = nullptr;
    const int code = vexil_probe_gpus(&count, &records);

    btkWString text;
    text.AssignWide(port_text);
    int port = 0;
    if (!text.ToInt(&port) || port <= 0) {
        debug_line("\nvexil client: wrong port number, aborting.\n");
        vexil_free_buffer(&records);
        return -1;
    }

    {
        btkSocketStream stream;
        btkNetAddress address(port, "localhost");
        if (vexil_verbose)
            console_printf("\nvexil client: trying to connect via port %d\n", port);
        if (!stream.Connect(address, CONNECT_TIMEOUT)) {
            debug_line("\nvexil client: cant connect\n");
        } else {
            debug_line("\nvexil client: connected to server, sending results\n");
            if (stream.IsBad()) {
                debug_line("\nvexil client: stream not good\n");
            } else {
                stream.WriteInt32(code).WriteInt32(count);
                // When counting failed, records is null and the message ends after the code and
                // the count.
                for (int i = 0; i < count && records; i++)
                    vexil_send_device_record(stream, records[i]);
                debug_line("\nvexil client: results sent successfuly \n");
            }
        }
        // Leaving the scope sends what the stream buffered and closes it.
    }
    vexil_free_buffer(&records);
    return 1;
}
