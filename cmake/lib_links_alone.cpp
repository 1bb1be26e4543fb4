// Linked with the whole of tindrel_app_lib and nothing of the program: the build fails when
// the library names a symbol only the program or the GTK layer defines.
int main() { return 0; }
