// Analysis of an ordinary command line into the command list.
namespace toxan {}
