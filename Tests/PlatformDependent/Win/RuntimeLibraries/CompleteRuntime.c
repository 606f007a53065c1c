/* Every name of the loader test's table; each returns its position in the table. */
int quarn_test_init(void) { return 0; }
int quarn_test_invoke(void) { return 1; }
int quarn_test_cleanup(void) { return 2; }
int g_mem_set_vtable(void) { return 3; }
