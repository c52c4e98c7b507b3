#include "fuzz_input.h"
#include "widget_snapshot.h"

// The desktop widget reads the snapshot file the application writes; any bytes must do no harm.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)orvu::widget::WidgetSnapshot::decode(orvu::fuzz::bytesOf(data, size));
    return 0;
}
