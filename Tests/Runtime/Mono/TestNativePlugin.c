/* A native plug-in that scripts import by a name the runtime cannot find on its own. */
int quarn_test_plugin_answer(void)
{
    return 42;
}
