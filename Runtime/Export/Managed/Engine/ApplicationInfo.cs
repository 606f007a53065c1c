namespace QuarnEngine
{
    // Where the game runs; the player answers WindowsPlayer.
    public enum RuntimePlatform
    {
        OSXEditor = 0,
        OSXPlayer = 1,
        WindowsPlayer = 2,
        OSXWebPlayer = 3,
        OSXDashboardPlayer = 4,
        WindowsWebPlayer = 5,
        WindowsEditor = 7,
    }

    // The user's language, in alphabetical order of the languages.
    public enum SystemLanguage
    {
        Afrikaans, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish, Dutch,
        English, Estonian, Faroese, Finnish, French, German, Greek, Hebrew, Hungarian, Icelandic,
        Indonesian, Italian, Japanese, Korean, Latvian, Lithuanian, Norwegian, Polish, Portuguese, Romanian,
        Russian, SerboCroatian, Slovak, Slovenian, Spanish, Swedish, Thai, Turkish, Ukrainian, Vietnamese,
        Unknown,
    }

    public sealed partial class Application
    {
        // Hands a script to the page that hosts a web player; the stand-alone player logs it.
        public static void ExternalEval(string script)
        {
            Internal_ExternalCall(script);
        }
    }
}
