using System;
using System.Runtime.Serialization;

namespace QuarnEngine
{
    // Raised into scripts by engine calls whose rules a script broke.
    [Serializable]
    public class QuarnException : SystemException
    {
        public QuarnException()
        {
        }

        public QuarnException(string message)
            : base(message)
        {
        }

        public QuarnException(string message, Exception innerException)
            : base(message, innerException)
        {
        }

        protected QuarnException(SerializationInfo info, StreamingContext context)
            : base(info, context)
        {
        }
    }
}
