// user-event's actions, each followed by a few empty act() rounds: the state
// updates that an action sets off through the stubbed bridge (a command's
// answer arriving some microtasks after the action returned) then land inside
// act() instead of after it. user-event itself runs with act() switched off,
// so the action cannot simply be wrapped in act().
import userEvent from "@testing-library/user-event";
import { flush } from "./renderProvider";

function settling<A extends unknown[]>(action: (...args: A) => Promise<unknown>) {
  return async (...args: A): Promise<void> => {
    await action(...args);
    await flush();
  };
}

export const user = {
  click: settling(userEvent.click),
  dblClick: settling(userEvent.dblClick),
  type: settling(userEvent.type),
  clear: settling(userEvent.clear),
  pointer: settling(userEvent.pointer),
  selectOptions: settling(userEvent.selectOptions),
  keyboard: settling(userEvent.keyboard),
};
