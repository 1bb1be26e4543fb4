#include "shell/start_app.hpp"

int main(int argc, char** argv) { return tindrel::shell::start_app(argc, argv); }
