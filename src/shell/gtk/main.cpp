// Orvelle Media Downloader: the window over the core.
#include "shell/gtk/app.h"

int main() {
#ifdef ORV_TEST_BUILD
  orv::gtk::run_test_app();
#else
  orv::gtk::run_app();
#endif
}
