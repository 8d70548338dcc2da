#pragma once

// The module's entry function, looked up by the runner after loading the
// module from data/. It owns the application object and runs the event loop.
extern "C" __attribute__((visibility("default"))) int brisel_app_main(int argc, char** argv);
