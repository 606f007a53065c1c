/* A game's native plug-in: scripts import it by the name "QuarnTestGreeter". */
int quarn_test_greeter_answer(int question)
{
    return question + 1;
}
