#pragma once

// Keeps an open application-modal question (the auto-start or update question, run with its own
// event loop) above the warning windows. A warning window mapped while the question is open
// would otherwise cover it: the question could not be seen, and every click on the window above
// it would be swallowed by the modality. Each warning window calls this right after it appears;
// without an open question it does nothing.
void keepQuestionAbove();
