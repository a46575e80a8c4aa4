#include "app/updater_app.h"

int main(int argc, char** argv) {
    return vesker::UpdaterApp().Run(std::vector<std::string>(argv, argv + argc));
}
