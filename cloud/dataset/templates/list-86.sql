 select * from V_FUKUAN order by FDate DESC 
