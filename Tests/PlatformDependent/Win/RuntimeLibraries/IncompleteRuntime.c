/* Lacks "quarn_test_invoke" and "g_mem_set_vtable" of the loader test's table. */
int quarn_test_init(void) { return 0; }
int quarn_test_cleanup(void) { return 2; }
