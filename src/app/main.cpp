#include "app/updater_app.h"
#include "platform/working_set.h"

int main(int argc, char** argv) {
    // Before any thread starts: a resident updater's heap stays the size of its work.
    vesker::platform::LimitHeapArenas();
    return vesker::UpdaterApp().Run(std::vector<std::string>(argv, argv + argc));
}
